// The About box TfrmAbout: the product title with its version, a link to the product's web page
// and an "&Ok" button.
#pragma once

#include <QDialog>

#include "app/Services.h"
#include "profiles/GlobalObject.h"

class QLabel;
class QPushButton;

namespace marten {

class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  TfrmAbout(const TGlobalObject& global, TDesktopService& desktop, QWidget* parent = nullptr);

  // Takes the title and version text of the global object again (they change at first show).
  void Refresh();

  QLabel* lblAppNameVer;
  QLabel* lblHome;
  QPushButton* btnOk;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  const TGlobalObject& global_;
  TDesktopService& desktop_;
};

}  // namespace marten

// The row of seven share buttons: each opens a page (set when the program is built) that shares
// the product's page on a social network or by mail, as "Website" opens the product's own.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <vector>

class QToolButton;

namespace marten {

struct TSharePage {
  const char* Name;  // the button's object name
  QString Service;   // "Facebook"
  QUrl Page;
};

// The seven pages in the row's order.
const std::vector<TSharePage>& SharePages();

class TShareButtons : public QWidget {
  Q_OBJECT

 public:
  explicit TShareButtons(QWidget* parent = nullptr);

  std::vector<QToolButton*> Buttons;

 signals:
  void pageRequested(const QUrl& page);
};

}  // namespace marten

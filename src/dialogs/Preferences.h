// The preferences dialog TfrmPreference: the snapshot folder, sizes, formats and JPEG quality,
// and the worker priority of conversions.
#pragma once

#include <QDialog>

#include "app/Services.h"
#include "profiles/GlobalObject.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace marten {

// The quality box's hint.
extern const char* const kJpegQualityHint;

class TfrmPreference : public QDialog {
  Q_OBJECT

 public:
  TfrmPreference(const TGlobalObject& global, const TServices& services, QWidget* parent = nullptr);

  // The selected priority item, -1 when none.
  int PriorityIndex() const;

  QLineEdit* edtSnapDirectory;
  QPushButton* btnBrows;
  QPushButton* btnOpen;
  QCheckBox* ckSmallSize;
  QCheckBox* ckFullSize;
  QCheckBox* ckBmp;
  QCheckBox* ckJpg;
  QSpinBox* spedCmp;
  QSlider* trcCmp;
  QGroupBox* rdGrpPriority;
  QButtonGroup* priorityButtons;
  QPushButton* btnDefault;
  QPushButton* btnOk;
  QPushButton* btnCancel;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void LoadSettings();
  void KeepOneChecked(QCheckBox* clicked, QCheckBox* other);
  void UpdateQualityEnabled();
  void DefaultClick();
  void OkClick();
  void BrowsClick();
  void OpenClick();

  const TGlobalObject& global_;
  TServices services_;
};

}  // namespace marten

// The output settings dialog TfrmSettings: a profile chooser of its own and ten boxes with the
// catalogue's choices for the profile's picture and sound. Typed values are filtered and checked
// as a box is left; Ok writes the choices, translated for the engine, into the profile's section
// of the settings file (with the chosen profile and the chooser's group states) in one replace.
// The value rules are the shared ones of profiles/ProfileParameters.h.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QStyledItemDelegate>
#include <array>
#include <functional>
#include <string>

#include "app/Services.h"
#include "profiles/GlobalObject.h"
#include "profiles/IniFile.h"
#include "profiles/ProfileParameters.h"

class QPushButton;

namespace marten {

class TProfileChooser;

// The profile the dialog opens on: "FormatName" and "FormatCode" of the settings. Without a
// stored name the code's own profile name is taken, so that Ok never pairs a code with the name
// of another profile.
struct TCurrentProfile {
  std::string Name;
  int Code = 1;
};
TCurrentProfile StoredCurrentProfile(const TIniFile& settings);

// The messages of the checks made as a box is left; empty for a valid value.
std::string FrameSizeMessage(const TFrameSizeCheck& check);
std::string InvalidValueMessage(TProfileParameter parameter);
// The refusal shown when a typed rate is left: the message above and the values the box takes.
std::string TypedValueRefusal(TProfileParameter parameter);
inline constexpr const char* kEnterNumerical = "Please enter numerical.";
inline constexpr const char* kInputErrorTitle = "Input Error!";

// Entries drawn alike in every box: the selected one on a light blue inside a darker frame two
// pixels in, the others on white; black text three pixels in, cut with an ellipsis.
class TChoiceDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// One box of the dialog. An editable box asks its key rule before a typed character goes in and
// reports when the focus leaves it for another control of the window.
class TChoiceBox : public QComboBox {
  Q_OBJECT

 public:
  TChoiceBox(const char* name, bool editable, QWidget* parent);

  // Whether a typed character may go in, given the box's text; unset takes every key.
  std::function<bool(const std::string& text, char key)> KeyRule;

  // Entries, then a selection: an entry, or with -1 none (an editable box then shows text).
  void SetEntries(const std::vector<std::string>& entries);
  void Select(int position, const QString& text = {});
  // The entry the box holds: the selected one when its text is shown, else the entry whose text
  // equals the box's; -1 for typed text that is no entry.
  int Position() const;
  // What the box held when the focus came to it (or when it was last selected): a typed value
  // that is refused goes back to it.
  int HeldPosition() const { return heldPosition_; }
  const QString& HeldText() const { return heldText_; }

 signals:
  void keyRefused();
  void left();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Hold();

  int heldPosition_ = -1;
  QString heldText_;
};

class TfrmSettings : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 475;
  static constexpr int kHeight = 370;

  TfrmSettings(const TGlobalObject& global, const TServices& services, QWidget* parent = nullptr);
  ~TfrmSettings() override;

  const std::string& CurrentFormatName() const { return currentFormatName_; }
  int CurrentFormatCode() const { return currentFormatCode_; }
  TProfileChooser& Chooser() const { return *chooser_; }
  // The box of a parameter.
  TChoiceBox* Box(TProfileParameter parameter) const { return boxes_[parameter]; }

  TChoiceBox* cmbVideoSize;
  TChoiceBox* cmbVideoEncoder;
  TChoiceBox* cmbVideoBitRate;
  TChoiceBox* cmbFrameRate;
  TChoiceBox* cmbZoom;
  TChoiceBox* cmbSamplerate;
  TChoiceBox* cmbAudioEncoder;
  TChoiceBox* cmbChannel;
  TChoiceBox* cmbAudioBitRate;
  TChoiceBox* cmbVolume;
  QComboBox* cbOutputFormat;  // hidden; the main window's takes its index after Ok
  QPushButton* btnDefault;
  QPushButton* btnOk;
  QPushButton* btnCancel;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildFrame();
  void LoadProfile(TDialogLoad how);
  void ProfilePicked(int code);
  // The check of a typed box as it is left; false when it showed a message.
  bool CheckTypedBox(TProfileParameter parameter);
  bool CheckTypedBoxes();
  void RefuseKey(TProfileParameter parameter);
  void DefaultClick();
  void OkClick();
  void Warn(const std::string& title, const std::string& text);

  const TGlobalObject& global_;
  TServices services_;
  TProfileChooser* chooser_;
  std::array<TChoiceBox*, kProfileParameterCount> boxes_{};
  std::string currentFormatName_;
  int currentFormatCode_ = 1;
};

}  // namespace marten

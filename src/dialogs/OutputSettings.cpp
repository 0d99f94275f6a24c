/*
 * Edits the video and audio parameters of one output profile. TChoiceBox is a combo box that can
 * refuse keys through its KeyRule, records what it held when the focus came in (Hold) and signals
 * when it is left; TChoiceDelegate draws and sizes its list entries. TfrmSettings builds the boxes
 * and fills them at each showing from the stored FormatCode and FormatName through
 * LoadSettingsDialog. It reloads them when another profile is chosen in TProfileChooser and checks
 * the four typed boxes when they are left and again on Ok. On Ok it writes the profile changes,
 * the chooser's group states and the format name and code in one WriteValues call.
 */
#include "dialogs/OutputSettings.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/ProfileChooser.h"
#include "profiles/OptionBuilder.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {

namespace {

const QColor kSelectedBack(185, 204, 236);
const QColor kSelectedFrame(122, 160, 218);
// The selection box sits 2 px inside the row and the text 3 px from each side. sizeHint adds the
// same insets so entries are not clipped.
constexpr int kFrameInset = 2;
constexpr int kTextInset = 3;

// "FormatName" when the settings have no "FormatName" and no profile has the stored code.
constexpr const char* kFallbackFormatName = "iPod Video MPEG-4";

// The editable boxes, whose keys are filtered and whose text is checked on leaving and on Ok.
constexpr TProfileParameter kTypedBoxes[] = {ppVideoSize, ppVideoBitRate, ppSampleRate,
                                             ppAudioBitRate};

QPushButton* Button(const char* name, const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  // A click does not take the focus from a box, so pressing a button never runs a box's check
  // first (Ok checks the typed boxes itself).
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

// The boxes of a group, three a row, each under its caption.
QGroupBox* Group(const QString& title, const std::vector<std::pair<QString, QWidget*>>& boxes,
                 QWidget* parent) {
  constexpr int kColumns = 3;
  auto* group = new QGroupBox(title, parent);
  auto* grid = new QGridLayout(group);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(2);
  grid->setContentsMargins(10, 6, 10, 8);
  for (size_t i = 0; i < boxes.size(); ++i) {
    // Two grid rows per row of boxes, caption above box. For example, the fifth box (i = 4) goes
    // to row 2, column 1, with its box in row 3.
    const int row = static_cast<int>(i / kColumns) * 2;
    const int column = static_cast<int>(i % kColumns);
    auto* label = new QLabel(boxes[i].first, group);
    label->setBuddy(boxes[i].second);
    grid->addWidget(label, row, column);
    grid->addWidget(boxes[i].second, row + 1, column);
    // Gives each later caption row a gap above it: the label's height plus 6 px.
    if (row > 0) grid->setRowMinimumHeight(row, label->sizeHint().height() + 6);
  }
  for (int column = 0; column < kColumns; ++column) grid->setColumnStretch(column, 1);
  return group;
}

}  // namespace

TCurrentProfile StoredCurrentProfile(const TIniFile& settings) {
  TCurrentProfile current;
  // A missing FormatCode counts as 1.
  current.Code = settings.ReadInteger(kSettingsSection, "FormatCode", 1);
  // A stored FormatName is used as it is, even when empty. Only a missing key falls back to the
  // code's profile name, then to kFallbackFormatName.
  if (settings.ValueExists(kSettingsSection, "FormatName")) {
    current.Name = settings.ReadString(kSettingsSection, "FormatName", "");
  } else {
    current.Name = ProfileName(current.Code);
    if (current.Name.empty()) current.Name = kFallbackFormatName;
  }
  return current;
}

std::string FrameSizeMessage(const TFrameSizeCheck& check) {
  switch (check.Result) {
    case vcValid:
      return {};
    case vcCorrected:
      // The corrected value is appended to the text, so the user sees what the box will hold.
      return "Frame Size must be a multiple of 2.\nThe correct value:" + check.Corrected;
    case vcInvalid:
      break;
  }
  // vcInvalid falls through to the same text as any invalid frame size.
  return InvalidValueMessage(ppVideoSize);
}

std::string InvalidValueMessage(TProfileParameter parameter) {
  switch (parameter) {
    case ppVideoSize:
      return "Frame Size is not a valid value!";
    case ppVideoBitRate:
      return "Video BitRate is not a valid value!";
    case ppAudioBitRate:
      return "Audio BitRate is not a valid value!";
    case ppSampleRate:
      return "Audio SampleRate is not a valid value!";
    default:
      // Parameters other than the four typed ones have no message: the string is empty.
      return {};
  }
}

std::string TypedValueRefusal(TProfileParameter parameter) {
  const std::string message = InvalidValueMessage(parameter);
  const auto allowed = [&](const TTypedRange& range, const char* unit) {
    // For the audio bit rate, for example, the invalid-value text is followed by "Allowed: ", the
    // range, " kbit/s, or as source.".
    return message + "\nAllowed: " + RangeText(range) + " " + unit + ", or as source.";
  };
  switch (parameter) {
    case ppVideoBitRate:
      return allowed(kVideoBitRateRange, "kbit/s");
    case ppAudioBitRate:
      return allowed(kAudioBitRateRange, "kbit/s");
    case ppSampleRate:
      return allowed(kSampleRateRange, "Hz");
    default:
      // The frame size gets only the plain message.
      return message;
  }
}

void TChoiceDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  const QRect r = option.rect;
  painter->save();
  // Every row gets a white background first. Selection is drawn as an inset box, not as a full-row
  // highlight.
  painter->fillRect(r, Qt::white);
  if (option.state & QStyle::State_Selected) {
    const QRect inner = r.adjusted(kFrameInset, kFrameInset, -kFrameInset, -kFrameInset);
    painter->fillRect(inner, kSelectedBack);
    painter->setPen(kSelectedFrame);
    // Shrunk by one pixel because drawRect draws one pixel past the rectangle's right and bottom
    // edges.
    painter->drawRect(inner.adjusted(0, 0, -1, -1));
  }
  const QRect textRect = r.adjusted(kTextInset, 0, -kTextInset, 0);
  painter->setFont(option.font);
  painter->setPen(Qt::black);
  const QString text = index.data(Qt::DisplayRole).toString();
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
  painter->restore();
}

QSize TChoiceDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  const QString text = index.data(Qt::DisplayRole).toString();
  // Text width plus both text insets plus 2, and font height plus 8. A 16 px font gives 24 px
  // rows.
  return {option.fontMetrics.horizontalAdvance(text) + 2 * kTextInset + 2,
          option.fontMetrics.height() + 2 * (kFrameInset + 2)};
}

TChoiceBox::TChoiceBox(const char* name, bool editable, QWidget* parent) : QComboBox(parent) {
  setObjectName(QLatin1String(name));
  setEditable(editable);
  // Typed values are checked, never added to the entries.
  setInsertPolicy(QComboBox::NoInsert);
  if (editable) {
    // No completion from the entries, so typed numbers are not changed while typing.
    setCompleter(nullptr);
    lineEdit()->setObjectName(QLatin1String(name) + QStringLiteral("Edit"));
  }
  setItemDelegate(new TChoiceDelegate(this));
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The box is sized for six characters plus its arrow, not for its longest entry.
  setMinimumContentsLength(6);
}

void TChoiceBox::SetEntries(const std::vector<std::string>& entries) {
  clear();
  for (const auto& entry : entries) addItem(QString::fromStdString(entry));
  // The list drops down with every entry in view.
  setMaxVisibleItems(std::max(1, count()));
}

void TChoiceBox::Select(int position, const QString& text) {
  // An out-of-range position clears the selection. An editable box then shows the given text,
  // while a fixed one stays blank.
  if (position < 0 || position >= count()) position = -1;
  setCurrentIndex(position);
  if (position < 0 && isEditable()) setEditText(text);
  // The selected value becomes the held one, so a later refused edit returns to it.
  Hold();
}

void TChoiceBox::Hold() {
  heldPosition_ = Position();
  heldText_ = currentText();
}

// For an editable box, the current index counts only while its text is shown unchanged. Otherwise
// the shown text is looked up exactly. With entries "128" and "192", a typed "160" gives -1 and a
// typed "192" gives 1.
int TChoiceBox::Position() const {
  const int current = currentIndex();
  if (!isEditable()) return current;
  const QString text = currentText();
  if (current >= 0 && itemText(current) == text) return current;
  return findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void TChoiceBox::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  // The rule applies only to printable text typed without Ctrl or Meta. Arrows, Backspace, Delete
  // and shortcuts always pass.
  if (KeyRule && isEditable() && !shortcut && !typed.isEmpty() && typed.at(0).isPrint()) {
    // Characters beyond ASCII are none of the digits or letters the rules take.
    const char key = typed.size() == 1 && typed.at(0).unicode() < 0x80
                         ? static_cast<char>(typed.at(0).unicode())
                         : '\x01';
    // The rule gets the text as it was before the key. A refused key is swallowed and reported
    // through keyRefused.
    if (!KeyRule(currentText().toStdString(), key)) {
      event->accept();
      emit keyRefused();
      return;
    }
  }
  QComboBox::keyPressEvent(event);
}

void TChoiceBox::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  // Back from the box's own list or another window, the edit goes on.
  if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) {
    // Records the value the edit starts from, for CheckTypedBox to return to.
    Hold();
  }
}

void TChoiceBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // The box's own list and other windows taking the focus are no leaving of the box.
  if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) {
    // Tab, a click on another control and similar moves within the dialog count as leaving.
    emit left();
  }
}

TfrmSettings::TfrmSettings(const TGlobalObject& global, const TServices& services, QWidget* parent)
    : QDialog(parent), global_(global), services_(services) {
  setObjectName(QStringLiteral("frmSettings"));
  setWindowTitle(QStringLiteral("Settings"));
  setFixedSize(kWidth, kHeight);
  // Made before BuildFrame, because BuildFrame places the chooser's edt1 and imgbtn1 in this
  // dialog's top row.
  chooser_ = new TProfileChooser(global_, this, ckSettingsDialog);
  BuildFrame();

  for (TProfileParameter p : kTypedBoxes) {
    TChoiceBox* box = boxes_[p];
    if (p == ppVideoSize) {
      // The frame size rule gets the current text as well as the key. The numeric boxes judge the
      // key alone.
      box->KeyRule = FrameSizeKeyAccepted;
    } else {
      box->KeyRule = [](const std::string&, char key) { return NumberKeyAccepted(key); };
    }
    connect(box, &TChoiceBox::keyRefused, this, [this, p] { RefuseKey(p); });
    // Checked once the focus has settled on the next control.
    connect(
        box, &TChoiceBox::left, this, [this, p] { CheckTypedBox(p); }, Qt::QueuedConnection);
  }
  connect(chooser_, &TProfileChooser::profileChosen, this, &TfrmSettings::ProfilePicked);
  connect(btnDefault, &QPushButton::clicked, this, &TfrmSettings::DefaultClick);
  connect(btnOk, &QPushButton::clicked, this, &TfrmSettings::OkClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmSettings::~TfrmSettings() = default;

void TfrmSettings::BuildFrame() {
  cmbVideoSize = new TChoiceBox("cmbVideoSize", true, this);
  cmbVideoEncoder = new TChoiceBox("cmbVideoEncoder", false, this);
  cmbVideoBitRate = new TChoiceBox("cmbVideoBitRate", true, this);
  cmbFrameRate = new TChoiceBox("cmbFrameRate", false, this);
  cmbZoom = new TChoiceBox("cmbZoom", false, this);
  cmbZoom->SetEntries({"Full screen", "Letterbox", "Pan and Scan"});
  cmbSamplerate = new TChoiceBox("cmbSamplerate", true, this);
  cmbAudioEncoder = new TChoiceBox("cmbAudioEncoder", false, this);
  cmbChannel = new TChoiceBox("cmbChannel", false, this);
  cmbAudioBitRate = new TChoiceBox("cmbAudioBitRate", true, this);
  cmbVolume = new TChoiceBox("cmbVolume", false, this);
  // Indexed by TProfileParameter (boxes_[p], boxes_[i]), so this order must match those
  // parameters. cmbZoom is not in the list and is handled on its own.
  boxes_ = {cmbVideoSize,    cmbVideoBitRate, cmbFrameRate, cmbVideoEncoder, cmbSamplerate,
            cmbAudioBitRate, cmbChannel,      cmbVolume,    cmbAudioEncoder};
  const struct {
    TChoiceBox* Box;
    const char* Name;
  } accessible[] = {{cmbVideoSize, "Frame size"},
                    {cmbVideoEncoder, "Video encoder"},
                    {cmbVideoBitRate, "Video bit rate"},
                    {cmbFrameRate, "Frame rate"},
                    {cmbZoom, "Zoom"},
                    {cmbSamplerate, "Sample rate"},
                    {cmbAudioEncoder, "Audio encoder"},
                    {cmbChannel, "Channels"},
                    {cmbAudioBitRate, "Audio bit rate"},
                    {cmbVolume, "Volume"}};
  for (const auto& a : accessible) a.Box->setAccessibleName(QLatin1String(a.Name));

  cbOutputFormat = new QComboBox(this);
  cbOutputFormat->setObjectName(QStringLiteral("cbOutputFormat"));
  // Hidden and not in any layout. showEvent fills it with the profile names and the stored
  // "OutPutFormat" index.
  cbOutputFormat->hide();

  btnDefault = Button("btnDefault", QStringLiteral("&Default"), this);
  btnOk = Button("btnOk", QStringLiteral("&Ok"), this);
  btnOk->setDefault(true);
  btnCancel = Button("btnCancel", QStringLiteral("&Cancel"), this);

  auto* profileLabel = new QLabel(QStringLiteral("Output Format:"), this);
  profileLabel->setBuddy(chooser_->edt1);
  // The button is 24 px wide and as tall as the edit beside it.
  chooser_->imgbtn1->setFixedSize(24, chooser_->edt1->sizeHint().height());
  auto* profileRow = new QHBoxLayout;
  profileRow->setSpacing(0);
  profileRow->addWidget(profileLabel);
  profileRow->addSpacing(8);
  profileRow->addWidget(chooser_->edt1, 1);
  profileRow->addWidget(chooser_->imgbtn1);

  auto* video = Group(QStringLiteral("Video Options"),
                      {{QStringLiteral("Frame Size:"), cmbVideoSize},
                       {QStringLiteral("Encoder:"), cmbVideoEncoder},
                       {QStringLiteral("BitRate (Kbps):"), cmbVideoBitRate},
                       {QStringLiteral("FrameRate (Fps):"), cmbFrameRate},
                       {QStringLiteral("Zoom:"), cmbZoom}},
                      this);
  auto* audio = Group(QStringLiteral("Audio Options"),
                      {{QStringLiteral("SampleRate (Hz):"), cmbSamplerate},
                       {QStringLiteral("Encoder:"), cmbAudioEncoder},
                       {QStringLiteral("Channel:"), cmbChannel},
                       {QStringLiteral("BitRate (Kbps):"), cmbAudioBitRate},
                       {QStringLiteral("Volume:"), cmbVolume}},
                      this);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnDefault);
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addLayout(profileRow);
  layout->addWidget(video);
  layout->addWidget(audio);
  layout->addStretch();
  layout->addLayout(buttons);

  setTabOrder(chooser_->edt1, chooser_->imgbtn1);
  setTabOrder(chooser_->imgbtn1, cmbVideoSize);
  setTabOrder(cmbVideoSize, cmbVideoEncoder);
  setTabOrder(cmbVideoEncoder, cmbVideoBitRate);
  setTabOrder(cmbVideoBitRate, cmbFrameRate);
  setTabOrder(cmbFrameRate, cmbZoom);
  setTabOrder(cmbZoom, cmbSamplerate);
  setTabOrder(cmbSamplerate, cmbAudioEncoder);
  setTabOrder(cmbAudioEncoder, cmbChannel);
  setTabOrder(cmbChannel, cmbAudioBitRate);
  setTabOrder(cmbAudioBitRate, cmbVolume);
  setTabOrder(cmbVolume, btnDefault);
  setTabOrder(btnDefault, btnOk);
  setTabOrder(btnOk, btnCancel);
}

void TfrmSettings::showEvent(QShowEvent* event) {
  // The profile list and the stored settings are read again at each showing, so the dialog
  // reflects changes made elsewhere.
  chooser_->FillProfileList();
  const TIniFile settings = global_.Settings();
  const TCurrentProfile current = StoredCurrentProfile(settings);
  currentFormatName_ = current.Name;
  currentFormatCode_ = current.Code;
  // The box names the profile whose values the boxes show.
  chooser_->SetCurrentName(currentFormatName_);

  cbOutputFormat->clear();
  for (int code : ProfileCodes()) {
    cbOutputFormat->addItem(QString::fromStdString(ProfileName(code)));
  }
  cbOutputFormat->setCurrentIndex(settings.ReadInteger(kSettingsSection, "OutPutFormat", 0));

  // Fills every box from the stored profile, dropping unsaved edits from an earlier showing.
  LoadProfile(dlShow);
  QDialog::showEvent(event);
}

void TfrmSettings::LoadProfile(TDialogLoad how) {
  const TSettingsDialogState state = LoadSettingsDialog(
      global_.Catalogue(), ProfileSettings(global_, currentFormatCode_), currentFormatCode_, how);
  for (int i = 0; i < kProfileParameterCount; ++i) {
    const TParameterBox& shown = state.Boxes[i];
    TChoiceBox* box = boxes_[i];
    // A box with no entries gets an empty list and shows only its text.
    box->SetEntries(shown.Entries.value_or(std::vector<std::string>{}));
    // Select also records the shown value as held.
    box->Select(shown.Selected, QString::fromStdString(shown.Text));
    box->setEnabled(shown.Enabled);
  }
  cmbZoom->Select(state.ZoomItem);
  cmbZoom->setEnabled(state.ZoomEnabled);
}

void TfrmSettings::ProfilePicked(int code) {
  const std::string name = ProfileName(code);
  // Choosing the profile already shown keeps the boxes, with any unsaved edits.
  if (name == currentFormatName_ && code == currentFormatCode_) return;
  currentFormatName_ = name;
  currentFormatCode_ = code;
  LoadProfile(dlProfilePicked);
}

bool TfrmSettings::CheckTypedBox(TProfileParameter parameter) {
  TChoiceBox* box = boxes_[parameter];
  // Passes for a hidden dialog or a disabled box. A queued leave signal can arrive after the
  // dialog has closed.
  if (!isVisible() || !box->isEnabled()) return true;
  const std::string text = box->currentText().toStdString();
  if (parameter == ppVideoSize) {
    const TFrameSizeCheck check = CheckFrameSize(text);
    if (check.Result == vcValid) return true;
    // The corrected value is put in the box. False is still returned, so Ok stops and the user
    // sees the change.
    if (check.Result == vcCorrected) {
      Warn(kInputErrorTitle, FrameSizeMessage(check));
      box->Select(-1, QString::fromStdString(check.Corrected));
      return false;
    }
  } else if (ValidTypedValue(parameter, text)) {
    return true;
  }
  // Invalid frame sizes reach this point too.
  Warn(global_.ProductTitle(), TypedValueRefusal(parameter));
  // Back to what the box held before the edit; only when that was no good either (a value from
  // a hand-edited file) to the list's fallback entry.
  const QString held = box->HeldText();
  const bool heldValid = parameter == ppVideoSize
                             ? CheckFrameSize(held.toStdString()).Result == vcValid
                             : ValidTypedValue(parameter, held.toStdString());
  // If the held value is itself invalid, or equals the rejected text (the bad value was already
  // there when the focus came in), the box goes to the fallback entry.
  if (heldValid && held != box->currentText()) {
    box->Select(box->HeldPosition(), held);
  } else {
    box->Select(FallbackPosition(box->count()));
  }
  return false;
}

bool TfrmSettings::CheckTypedBoxes() {
  for (TProfileParameter p : kTypedBoxes) {
    // Stops at the first bad box, so only one warning is shown at a time.
    if (!CheckTypedBox(p)) return false;
  }
  return true;
}

void TfrmSettings::RefuseKey(TProfileParameter parameter) {
  // A refused frame size key only beeps. The numeric boxes also show kEnterNumerical.
  if (parameter != ppVideoSize) Warn(global_.ProductTitle(), kEnterNumerical);
  QApplication::beep();
}

void TfrmSettings::DefaultClick() {
  const auto positions = DefaultPositions(global_.Catalogue(), currentFormatCode_);
  // Only the boxes change, and Zoom goes back to its first entry. Nothing is stored until Ok.
  for (int i = 0; i < kProfileParameterCount; ++i) boxes_[i]->Select(positions[i]);
  cmbZoom->Select(0);
}

void TfrmSettings::OkClick() {
  // Checked again here because buttons never take the focus, so a box still being edited has not
  // been left.
  if (!CheckTypedBoxes()) return;
  TSettingsDialogChoices choices;
  choices.FormatName = currentFormatName_;
  for (int i = 0; i < kProfileParameterCount; ++i) {
    // Both position and text are kept: a typed value not in the list has position -1 and lives
    // only in its text.
    choices.Boxes[i] = {boxes_[i]->Position(), boxes_[i]->currentText().toStdString()};
  }
  choices.ZoomItem = cmbZoom->currentIndex();

  TIniFile settings = global_.Settings();
  // The format section's changes worked out from the choices, followed by the chooser's group
  // states and the format name and code.
  std::vector<TIniValue> values = ProfileSettingsValues(
      settings, global_.DeliveredSettings(), FormatSection(currentFormatCode_),
      SettingsDialogChanges(global_.Catalogue(), currentFormatCode_, choices));
  for (auto& state : GroupStateValues(chooser_->Model().Lines())) values.push_back(state);
  values.push_back({kSettingsSection, "FormatName", currentFormatName_});
  values.push_back({kSettingsSection, "FormatCode", std::to_string(currentFormatCode_)});
  // Everything is written in one call. If that fails, the user is warned and the dialog stays open
  // without accepting.
  if (!settings.WriteValues(values)) {
    Warn(global_.ProductTitle(), "The settings could not be saved in " + settings.FileName() + ".");
    return;
  }
  accept();
}

void TfrmSettings::Warn(const std::string& title, const std::string& text) {
  services_.Messages.Show({title, text, miWarning, mbOk});
}

}  // namespace marten

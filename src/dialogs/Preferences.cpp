/*
 * Builds the preferences dialog, reloads its controls from the settings each time it is shown, and
 * writes them back only on Ok, in one WriteValues call before accepting. The two size boxes and
 * the two format boxes each stay with at least one checked. The quality spin box and slider follow
 * each other through their change signals, and both are enabled only while JPG is checked. Default
 * only refills the controls, so nothing is stored until Ok; Cancel rejects without writing. Brows
 * and Open reach the folder through the services handed in.
 */
#include "dialogs/Preferences.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "dialogs/FolderChoice.h"
#include "profiles/IniFile.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {

const char* const kJpegQualityHint =
    "Use Compression Quality to set the compression quality of the \n"
    "JPEG image when writing out a snapshot jpeg image. Higher compression \n"
    "results in a poorer picture quality, but a smaller file size. \n"
    "\n"
    " The higher the Compression Quality value (up to a maximum of 100), \n"
    "the better the image quality, but the larger the file size. \n"
    "The lower the Compression Quality value (to a minimum of 1),\n"
    " the smaller the resulting file size, but at the expense of picture quality.";

namespace {

QCheckBox* CheckBox(const char* name, const QString& caption, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QLatin1String(name));
  return box;
}

QPushButton* Button(const char* name, const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  return button;
}

}  // namespace

TfrmPreference::TfrmPreference(const TGlobalObject& global, const TServices& services,
                               QWidget* parent)
    : QDialog(parent), global_(global), services_(services) {
  // The object names of the dialog and of each control are set explicitly, so the widgets can be
  // found by name.
  setObjectName(QStringLiteral("frmPreference"));
  setWindowTitle(QStringLiteral("Preference"));
  setFixedSize(480, 390);

  auto* folderLabel = new QLabel(QStringLiteral("Snapshot folder:"), this);
  edtSnapDirectory = new QLineEdit(this);
  edtSnapDirectory->setObjectName(QStringLiteral("edtSnapDirectory"));
  // Read-only, so the folder changes only through Brows, Default or the settings loaded on show.
  edtSnapDirectory->setReadOnly(true);
  edtSnapDirectory->setAccessibleName(QStringLiteral("Snapshot folder"));
  folderLabel->setBuddy(edtSnapDirectory);
  btnBrows = Button("btnBrows", QStringLiteral("&Brows"), this);
  btnBrows->setToolTip(QStringLiteral("Choose the snapshot folder"));
  btnOpen = Button("btnOpen", QStringLiteral("&Open"), this);
  btnOpen->setToolTip(QStringLiteral("Open the snapshot folder in the file manager"));

  auto* sizeLabel = new QLabel(QStringLiteral("Snapshot size:"), this);
  ckSmallSize = CheckBox("ckSmallSize", QStringLiteral("Small Size"), this);
  ckFullSize = CheckBox("ckFullSize", QStringLiteral("Full Size"), this);
  auto* formatLabel = new QLabel(QStringLiteral("Snapshot format:"), this);
  ckBmp = CheckBox("ckBmp", QStringLiteral("BMP"), this);
  ckJpg = CheckBox("ckJpg", QStringLiteral("JPG"), this);

  auto* qualityLabel = new QLabel(QStringLiteral("Jpg Compression Quality:"), this);
  spedCmp = new QSpinBox(this);
  spedCmp->setObjectName(QStringLiteral("spedCmp"));
  spedCmp->setRange(1, 100);
  // Typed numbers outside 1 to 100 do not go in; a box left empty goes back to its value.
  spedCmp->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  spedCmp->setToolTip(QString::fromUtf8(kJpegQualityHint));
  spedCmp->setAccessibleName(QStringLiteral("Jpg Compression Quality"));
  qualityLabel->setBuddy(spedCmp);
  trcCmp = new QSlider(Qt::Horizontal, this);
  trcCmp->setObjectName(QStringLiteral("trcCmp"));
  trcCmp->setRange(1, 100);
  trcCmp->setTickInterval(10);
  trcCmp->setTickPosition(QSlider::TicksBelow);
  trcCmp->setAccessibleName(QStringLiteral("Jpg Compression Quality"));
  auto* qualityNote =
      new QLabel(QStringLiteral("(The higher the value, the better the image quality.)"), this);

  rdGrpPriority = new QGroupBox(QStringLiteral("Work priority"), this);
  rdGrpPriority->setObjectName(QStringLiteral("rdGrpPriority"));
  priorityButtons = new QButtonGroup(this);
  auto* priorityLayout = new QHBoxLayout(rdGrpPriority);
  const char* const priorities[] = {"Idle", "Normal", "Lower", "Lowest"};
  // Button ids are the array positions, so the id is the stored priority: 0 Idle, 1 Normal, 2
  // Lower, 3 Lowest. The group is exclusive by default, so at most one of them is checked.
  for (int i = 0; i < 4; ++i) {
    auto* radio = new QRadioButton(QLatin1String(priorities[i]), rdGrpPriority);
    radio->setObjectName(QStringLiteral("rbPriority") + QLatin1String(priorities[i]));
    priorityButtons->addButton(radio, i);
    priorityLayout->addWidget(radio, 1);
  }

  btnDefault = Button("btnDefault", QStringLiteral("&Default"), this);
  btnOk = Button("btnOk", QStringLiteral("&Ok"), this);
  btnOk->setDefault(true);
  btnCancel = Button("btnCancel", QStringLiteral("&Cancel"), this);

  auto* snapshot = new QGroupBox(QStringLiteral("Snapshot"), this);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folderLabel);
  folderRow->addWidget(edtSnapDirectory, 1);
  folderRow->addWidget(btnBrows);
  folderRow->addWidget(btnOpen);
  auto* grid = new QGridLayout;
  grid->addWidget(sizeLabel, 0, 0);
  grid->addWidget(ckSmallSize, 0, 1);
  grid->addWidget(ckFullSize, 0, 2);
  grid->addWidget(formatLabel, 1, 0);
  grid->addWidget(ckBmp, 1, 1);
  grid->addWidget(ckJpg, 1, 2);
  grid->addWidget(qualityLabel, 2, 0);
  grid->addWidget(spedCmp, 2, 1);
  grid->addWidget(trcCmp, 2, 2, 1, 2);
  qualityNote->setWordWrap(true);
  grid->addWidget(qualityNote, 3, 0, 1, 4);
  grid->setColumnStretch(3, 1);
  auto* snapshotLayout = new QVBoxLayout(snapshot);
  snapshotLayout->addLayout(folderRow);
  snapshotLayout->addLayout(grid);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnDefault);
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(snapshot);
  layout->addWidget(rdGrpPriority);
  layout->addStretch();
  layout->addLayout(buttons);

  // The tab chain enters the priority group at its first radio button and leaves it from the last.
  setTabOrder(btnBrows, btnOpen);
  setTabOrder(btnOpen, ckSmallSize);
  setTabOrder(ckSmallSize, ckFullSize);
  setTabOrder(ckFullSize, ckBmp);
  setTabOrder(ckBmp, ckJpg);
  setTabOrder(ckJpg, spedCmp);
  setTabOrder(spedCmp, trcCmp);
  setTabOrder(trcCmp, priorityButtons->button(0));
  setTabOrder(priorityButtons->button(3), btnDefault);
  setTabOrder(btnDefault, btnOk);
  setTabOrder(btnOk, btnCancel);

  // The clicked signal comes only from the user, not from setChecked, so these rules run on clicks
  // and not while LoadSettings or DefaultClick set the boxes.
  connect(ckFullSize, &QCheckBox::clicked, this,
          [this] { KeepOneChecked(ckFullSize, ckSmallSize); });
  connect(ckSmallSize, &QCheckBox::clicked, this,
          [this] { KeepOneChecked(ckSmallSize, ckFullSize); });
  connect(ckBmp, &QCheckBox::clicked, this, [this] { KeepOneChecked(ckBmp, ckJpg); });
  // Quality enabling is updated after the pair rule, so it follows the final JPG state, including
  // a JPG box that was checked again.
  connect(ckJpg, &QCheckBox::clicked, this, [this] {
    KeepOneChecked(ckJpg, ckBmp);
    UpdateQualityEnabled();
  });
  // The link runs both ways without looping: setValue emits valueChanged only when the value
  // really changes.
  connect(trcCmp, &QSlider::valueChanged, spedCmp, &QSpinBox::setValue);
  connect(spedCmp, &QSpinBox::valueChanged, trcCmp, &QSlider::setValue);
  connect(btnDefault, &QPushButton::clicked, this, &TfrmPreference::DefaultClick);
  connect(btnOk, &QPushButton::clicked, this, &TfrmPreference::OkClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnBrows, &QPushButton::clicked, this, &TfrmPreference::BrowsClick);
  connect(btnOpen, &QPushButton::clicked, this, &TfrmPreference::OpenClick);
}

int TfrmPreference::PriorityIndex() const {
  // checkedId gives -1 while no radio button is checked, for example before the first show.
  return priorityButtons->checkedId();
}

void TfrmPreference::showEvent(QShowEvent* event) {
  // Loading on each show, before the base handler, drops edits left from an earlier Cancel.
  LoadSettings();
  QDialog::showEvent(event);
}

void TfrmPreference::LoadSettings() {
  TIniFile settings = global_.Settings();
  edtSnapDirectory->setText(WritableFolderSetting(settings, "SnapOutPutDir"));
  // Every box shows its key; the box rules hold for edited files too.
  ckFullSize->setChecked(settings.ReadInteger(kSettingsSection, "snapFullSize", 1) == 1);
  ckSmallSize->setChecked(settings.ReadInteger(kSettingsSection, "snapSmallSize", 1) == 1);
  // A file with both sizes set to 0 still opens with Full Size checked. The same holds for the
  // formats below, with BMP.
  if (!ckFullSize->isChecked() && !ckSmallSize->isChecked()) ckFullSize->setChecked(true);
  ckBmp->setChecked(settings.ReadInteger(kSettingsSection, "snapBmp", 1) == 1);
  ckJpg->setChecked(settings.ReadInteger(kSettingsSection, "snapJpg", 1) == 1);
  if (!ckBmp->isChecked() && !ckJpg->isChecked()) ckBmp->setChecked(true);
  // Called after both format boxes are set, so the quality controls follow the JPG value just
  // read.
  UpdateQualityEnabled();
  spedCmp->setValue(settings.ReadInteger(kSettingsSection, "jpgCmp", 30));
  // Set directly as well, because a spin box whose value did not change emits no signal and would
  // leave the slider where it was.
  trcCmp->setValue(spedCmp->value());
  int priority = settings.ReadInteger(kSettingsSection, "Priority", 1);
  // Values outside the four buttons fall back to Normal; for example, a stored 7 becomes 1.
  if (priority < 0 || priority > 3) priority = 1;
  priorityButtons->button(priority)->setChecked(true);
}

void TfrmPreference::KeepOneChecked(QCheckBox* clicked, QCheckBox* other) {
  // Runs after the click has toggled the box. With BMP checked and JPG not, clicking BMP unchecks
  // it, both are off, and BMP is checked again.
  if (!clicked->isChecked() && !other->isChecked()) clicked->setChecked(true);
}

void TfrmPreference::UpdateQualityEnabled() {
  spedCmp->setEnabled(ckJpg->isChecked());
  trcCmp->setEnabled(ckJpg->isChecked());
}

void TfrmPreference::DefaultClick() {
  // Only the controls change here; the settings are written when Ok is clicked.
  edtSnapDirectory->setText(QString::fromStdString(DefaultOutputFolder()));
  ckBmp->setChecked(true);
  ckJpg->setChecked(false);
  ckFullSize->setChecked(true);
  ckSmallSize->setChecked(false);
  priorityButtons->button(1)->setChecked(true);
  // The slider follows through the valueChanged link.
  spedCmp->setValue(20);
  UpdateQualityEnabled();
}

void TfrmPreference::OkClick() {
  // Without this, a number typed and not yet committed would be lost, because value() returns the
  // last committed one.
  spedCmp->interpretText();  // a number typed without leaving the box
  const QString folder = edtSnapDirectory->text();
  const auto flag = [](const QCheckBox* box) { return std::string(box->isChecked() ? "1" : "0"); };
  // Check boxes are stored as "1" or "0", the same form LoadSettings compares against. An empty
  // folder is stored as the default output folder.
  std::vector<TIniValue> values{
      {kSettingsSection, "snapOutPutDir",
       folder.isEmpty() ? DefaultOutputFolder() : folder.toStdString()},
      {kSettingsSection, "snapBmp", flag(ckBmp)},
      {kSettingsSection, "snapJpg", flag(ckJpg)},
      {kSettingsSection, "snapFullSize", flag(ckFullSize)},
      {kSettingsSection, "snapSmallSize", flag(ckSmallSize)},
  };
  if (spedCmp->value() > 0) {
    values.push_back({kSettingsSection, "jpgCmp", std::to_string(spedCmp->value())});
  }
  // Skipped when no radio button is checked (-1), so no out-of-range priority is written.
  if (PriorityIndex() >= 0) {
    values.push_back({kSettingsSection, "priority", std::to_string(PriorityIndex())});
  }
  // All keys go out in one call, then the dialog closes with accept.
  global_.Settings().WriteValues(values);
  accept();
}

void TfrmPreference::BrowsClick() {
  TIniFile settings = global_.Settings();
  // The chooser starts at the folder now shown.
  const QString chosen = services_.Folders.Choose(this, edtSnapDirectory->text());
  if (auto shown = ApplyChosenFolder(chosen, edtSnapDirectory->text(), settings, "SnapOutPutDir",
                                     services_.Messages)) {
    // The shown text changes only when ApplyChosenFolder yields a value.
    edtSnapDirectory->setText(*shown);
  }
}

void TfrmPreference::OpenClick() {
  TIniFile settings = global_.Settings();
  const std::string folder =
      settings.ReadString(kSettingsSection, "SnapOutPutDir", DefaultOutputFolder());
  // The folder opened is the one read from the settings, and only while the box shows more than
  // two characters.
  if (edtSnapDirectory->text().size() > 2)
    services_.Desktop.OpenFolder(QString::fromStdString(folder));
}

}  // namespace marten

/*
 * Drives the watermark editor dialog with real mouse and key events over a fake row list, scripted
 * services (file choices, messages, desktop URLs) and generated media. The tests check how a
 * record's watermark list appears in the list box, the layered view and the property controls, how
 * edits change the selected entry and its layer, and what Ok and Cancel write back. AddRow copies
 * the given marks into a new record, sizes their text boxes with FitTextBoxes and selects that
 * row, and Show then builds a fresh dialog from it. Layer rectangles are in picture pixels. The
 * view's Placement converts them to view pixels, so drags are checked by dividing view distances
 * by its scale. Positions, transparency and start and end seconds are whole numbers in the record.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <cmath>

#include "editing/EditedRowsFake.h"
#include "editing/QtWaterMarkRenderer.h"
#include "editing/WaterMarkDialog.h"
#include "support/gui/GuiTest.h"

namespace marten::test {
namespace {

// Mouse events on the view's viewport, with the modifiers given.
void SendMouse(TWaterMarkView* view, QEvent::Type type, QPointF at, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Events go to the viewport, with positions in viewport coordinates.
  QWidget* port = view->viewport();
  // A move names no button. A press or release names the left button, while held gives the buttons
  // down after the event, so releases pass NoButton.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, port->mapToGlobal(at), button, held, modifiers);
  QApplication::sendEvent(port, &event);
}

TWmRec TextMark(const std::string& text, int left, int top, int startSec, int endSec) {
  TWmRec mark;
  mark.Text = text;
  // A 20-point bold font in yellow, which the pickers show as "Yellow" and size "20".
  mark.TextFont = {"", 20, true, false, false, false, 0xFFFF00};
  mark.TextLeft = left;
  mark.TextTop = top;
  mark.TextAlpha = 200;
  // A navy back colour, drawn opaque, with text alpha 200.
  mark.BackColor = 0x000080;
  mark.OpaqueBack = true;
  mark.Kind = kWaterMarkText;
  mark.StartSec = startSec;
  mark.EndSec = endSec;
  return mark;
}

class WaterMarkDialogTest : public TGuiTest {
 protected:
  ~WaterMarkDialogTest() override {
    if (Dialog) Dialog->hide();
  }

  // 320 x 240, 3 seconds.
  static std::string Clip() {
    return MakeMedia("wm-320x240.avi",
                     "-f lavfi -i testsrc=size=320x240:rate=10:duration=3 -c:v mpeg4 -q:v 3");
  }
  static std::string Logo() {
    return MakeMedia("wm-logo.bmp",
                     "-f lavfi -i color=c=0xE04020:size=48x32,drawbox=x=8:y=8:w=32:h=16:"
                     "color=white:t=fill -frames:v 1");
  }
  // The logo at (left, top), shown at 96 x 64 (resized in an earlier visit).
  static TWmRec ImageMark(int left, int top, int alpha, int startSec, int endSec) {
    TWmRec mark;
    mark.Kind = kWaterMarkImage;
    mark.ImageFile = Logo();
    mark.ImageLeft = left;
    mark.ImageTop = top;
    // Twice the logo's native size, so the tests can tell a stored size from the file's own size.
    mark.ImageWidth = 96;
    mark.ImageHeight = 64;
    mark.ImageAlpha = alpha;
    mark.StartSec = startSec;
    mark.EndSec = endSec;
    return mark;
  }

  TlvFilesRecord& AddRow(const std::string& file, const std::vector<TWmRec>& marks = {}) {
    TlvFilesRecord& record = Rows.Add(file);
    for (const TWmRec& m : marks) record.WaterMarks.push_back(std::make_unique<TWmRec>(m));
    // FitTextBoxes works on a vector of values, so the marks are copied out, fitted and copied
    // back into the objects the record already owns.
    std::vector<TWmRec> fitted;
    for (auto& m : record.WaterMarks) fitted.push_back(*m);
    FitTextBoxes(fitted);
    for (size_t i = 0; i < fitted.size(); ++i) *record.WaterMarks[i] = fitted[i];
    // Selecting the last row makes the next Show open the record just added.
    Rows.Selected = Rows.RowCount() - 1;
    return record;
  }

  TfrmWaterMark& Show() {
    // The old dialog is destroyed before the new one is built, so two dialogs never work on Rows
    // at the same time.
    Dialog.reset();
    Dialog = std::make_unique<TfrmWaterMark>(Global, Rows, Services, "");
    Dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Dialog.get()));
    return *Dialog;
  }

  TRowsFake Rows;
  std::unique_ptr<TfrmWaterMark> Dialog;
};

TEST_F(WaterMarkDialogTest, OpeningShowsTheStoredWatermarksAtTheirPlacesAndSelectsTheLast) {
  const TWmRec image = ImageMark(-10, 150, 90, 1, 2);
  // The image layer is added last, so it is the one selected on opening.
  AddRow(Clip(), {TextMark("Hello", 20, 30, 0, 3), image});
  TfrmWaterMark& w = Show();

  ASSERT_EQ(w.lsbox->count(), 2);
  EXPECT_EQ(w.lsbox->item(0)->text(), QStringLiteral("Hello"));
  EXPECT_EQ(w.lsbox->item(1)->text(), QString::fromStdString(Logo()));
  EXPECT_EQ(w.lsbox->currentRow(), 1);
  EXPECT_EQ(w.ImgView->Selected(), 1);
  const QSize hello =
      WaterMarkTextExtent(TextMark("", 0, 0, 0, 0).TextFont, QStringLiteral("Hello"));
  // The fitted text box equals the rendered extent of "Hello" in the mark's font.
  EXPECT_EQ(w.ImgView->LayerRect(0),
            (TLayerRect{20, 30, 1.0 * hello.width(), 1.0 * hello.height()}));
  // The image keeps its stored 96 x 64 size and its negative left edge.
  EXPECT_EQ(w.ImgView->LayerRect(1), (TLayerRect{-10, 150, 96, 64}));
  EXPECT_EQ(w.ImgView->LayerAlpha(0), 200);
  EXPECT_EQ(w.ImgView->LayerAlpha(1), 90);
  // The band lies around the image layer as the picture is shown: 320 x 240 fills the height.
  const TViewPlacement p = w.ImgView->Placement();
  // The 240-pixel picture height fills the 427-pixel view height, which gives a vertical scale of
  // about 1.78.
  EXPECT_DOUBLE_EQ(p.ScaleY, 427.0 / 240);
  // The selection band is the image layer converted to view coordinates.
  EXPECT_EQ(w.ImgView->BandRect(), p.ToView({-10, 150, 96, 64}));
  // The controls show the image entry; the font controls are for text entries only.
  EXPECT_EQ(w.trcTextHoriz->Max(), 320);
  EXPECT_EQ(w.trcTextVert->Max(), 240);
  EXPECT_EQ(w.trcTextHoriz->PositionL(), 0) << "-10 is held at the bar's start";
  EXPECT_EQ(w.trcTextVert->PositionL(), 150);
  EXPECT_EQ(w.edtTextTran->text(), QStringLiteral("90"));
  // The range bar's two thumbs hold the entry's start and end seconds, 1 and 2.
  EXPECT_EQ(w.trcRange->PositionL(), 1);
  EXPECT_EQ(w.trcRange->PositionU(), 2);
  EXPECT_EQ(w.edtStart->text(), QStringLiteral("0:00:01"));
  EXPECT_TRUE(w.trcTextTran->isEnabled());
  EXPECT_FALSE(w.suiFontCmb->isEnabled());
  EXPECT_FALSE(w.rb1->isEnabled());
  // Clicking the text entry loads its font and colours.
  QTest::mouseClick(w.lsbox->viewport(), Qt::LeftButton, {},
                    w.lsbox->visualItemRect(w.lsbox->item(0)).center());
  EXPECT_EQ(w.ImgView->Selected(), 0);
  EXPECT_TRUE(w.suiFontCmb->isEnabled());
  EXPECT_TRUE(w.suiChkBold->isChecked());
  EXPECT_EQ(w.suiFontSizeCmb->currentText(), QStringLiteral("20"));
  EXPECT_EQ(w.suiColorBoxcmb->currentText(), QStringLiteral("Yellow"));
  EXPECT_EQ(w.suiColorBoxbackground->currentText(), QStringLiteral("Navy"));
  EXPECT_TRUE(w.rb1->isChecked());
  EXPECT_TRUE(w.suiColorBoxbackground->isEnabled());
  EXPECT_EQ(w.trcTextVert->PositionL(), 30);
}

TEST_F(WaterMarkDialogTest, EachShowingStartsFromTheRecordAndSizelessBoxesTakeTheirContents) {
  TlvFilesRecord& record = Rows.Add(Clip());
  Rows.Selected = 0;
  TWmRec image;
  image.Kind = kWaterMarkImage;
  image.ImageFile = Logo();
  record.WaterMarks.push_back(std::make_unique<TWmRec>(TextMark("No box", 10, 10, 0, 3)));
  record.WaterMarks.push_back(std::make_unique<TWmRec>(image));
  TfrmWaterMark& w = Show();
  const QSize extent =
      WaterMarkTextExtent(TextMark("", 0, 0, 0, 0).TextFont, QStringLiteral("No box"));
  // A text mark without a box gets its text extent, and an image without a size gets the file's 48
  // x 32.
  EXPECT_EQ(w.ImgView->LayerRect(0),
            (TLayerRect{10, 10, 1.0 * extent.width(), 1.0 * extent.height()}));
  EXPECT_EQ(w.ImgView->LayerRect(1), (TLayerRect{0, 0, 48, 32}));
  // The added text is discarded by Cancel, so the next showing lists only the two stored entries.
  QTest::mouseClick(w.btnAddText, Qt::LeftButton);
  QTest::mouseClick(w.btnCancel, Qt::LeftButton);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_EQ(w.lsbox->count(), 2);
  EXPECT_EQ(w.ImgView->LayerCount(), 2);
  EXPECT_TRUE(w.imgbtnpause->isEnabled()) << "the file plays again";
  const uint64_t before = w.DrawnSerial();
  // The player draws new pictures after the dialog is reopened.
  EXPECT_TRUE(WaitUntil([&] { return w.DrawnSerial() > before; }));
  QTest::mouseClick(w.btnOk, Qt::LeftButton);
  // Ok writes the fitted width and the native image width back into the record.
  EXPECT_EQ(record.WaterMarks[0]->TextWidth, extent.width());
  EXPECT_EQ(record.WaterMarks[1]->ImageWidth, 48);
}

TEST_F(WaterMarkDialogTest, AddTextTakesTheWholeSecondsOfTheFileAndIsCentredUnderTheView) {
  AddRow(MakeMedia("wm-60.9s.avi",
                   "-f lavfi -i testsrc=size=64x48:rate=10:duration=60.9 -c:v mpeg4 -q:v 5"));
  TfrmWaterMark& w = Show();
  // The clip lasts 60.9 s, but the range bar stops at 60 because only whole seconds are offered.
  ASSERT_EQ(w.DurationUs(), 60900000);
  EXPECT_EQ(w.trcRange->Max(), 60);
  EXPECT_FALSE(w.trcTextTran->isEnabled()) << "nothing to edit yet";
  // With no entries the pickers show the defaults for new text: size 26, blue on green.
  EXPECT_EQ(w.suiFontSizeCmb->currentText(), QStringLiteral("26"));
  EXPECT_EQ(w.suiColorBoxcmb->currentText(), QStringLiteral("Blue"));
  EXPECT_EQ(w.suiColorBoxbackground->currentText(), QStringLiteral("Green"));

  QTest::mouseClick(w.btnAddText, Qt::LeftButton);
  ASSERT_EQ(w.Entries().size(), 1u);
  const TWmRec& added = w.Entries()[0];
  EXPECT_EQ(added.Text, "Add Text");
  EXPECT_EQ(added.StartSec, 0);
  // The new entry spans 0 to the last whole second, 60, and starts at alpha 125 with an opaque
  // back.
  EXPECT_EQ(added.EndSec, 60);
  EXPECT_EQ(w.edtEnd->text(), QStringLiteral("0:01:00"));
  EXPECT_EQ(w.ImgView->LayerAlpha(0), 125);
  EXPECT_TRUE(added.OpaqueBack);
  EXPECT_EQ(added.TextFont.Size, 26);
  const QSize extent = WaterMarkTextExtent(added.TextFont, QStringLiteral("Add Text"));
  const TLayerRect r = w.ImgView->LayerRect(0);
  EXPECT_DOUBLE_EQ(r.Width, extent.width());
  EXPECT_DOUBLE_EQ(r.Height, extent.height());
  // The layer is centred on the 64 x 48 picture, at (32, 24).
  EXPECT_DOUBLE_EQ(r.Left + r.Width / 2, 32);  // the picture's centre
  EXPECT_DOUBLE_EQ(r.Top + r.Height / 2, 24);
  EXPECT_TRUE(w.trcTextTran->isEnabled());

  // The in-place editor opens on the new entry; what is typed becomes its text and its layer.
  ASSERT_TRUE(w.edt1->isVisible());
  // The in-place editor sits 21 pixels in from the list box's left edge and is 25 pixels narrower
  // than the list box.
  EXPECT_EQ(w.edt1->x(), 21);
  EXPECT_EQ(w.edt1->width(), w.lsbox->width() - 25);
  w.edt1->selectAll();
  QTest::keyClicks(w.edt1, QStringLiteral("Marten"));
  // Each keystroke updates the list item, the entry text and the layer's width.
  EXPECT_EQ(w.lsbox->item(0)->text(), QStringLiteral("Marten"));
  EXPECT_EQ(w.Entries()[0].Text, "Marten");
  EXPECT_DOUBLE_EQ(w.ImgView->LayerRect(0).Width,
                   WaterMarkTextExtent(added.TextFont, QStringLiteral("Marten")).width());
  QTest::keyClick(w.edt1, Qt::Key_Return);
  EXPECT_FALSE(w.edt1->isVisible());
  EXPECT_TRUE(w.isVisible()) << "Return ends the editing, not the window";
}

TEST_F(WaterMarkDialogTest, DeleteSelectsThePreviousEntryOrTheNewFirst) {
  const std::string clip = Clip();
  struct {
    int Selected;
    const char* Remaining;  // the texts left, in order
    int NowSelected;
  } const cases[] = {{0, "B C", 0}, {1, "A C", 0}, {2, "A B", 1}};
  for (const auto& c : cases) {
    // Each case starts from a fresh record with the three entries A, B and C. Show then replaces
    // the previous case's dialog.
    Rows = {};
    AddRow(clip,
           {TextMark("A", 0, 0, 0, 3), TextMark("B", 10, 10, 0, 3), TextMark("C", 20, 20, 0, 3)});
    TfrmWaterMark& w = Show();
    QTest::mouseClick(w.lsbox->viewport(), Qt::LeftButton, {},
                      w.lsbox->visualItemRect(w.lsbox->item(c.Selected)).center());
    QTest::mouseClick(w.btnDelete, Qt::LeftButton);
    QStringList texts;
    for (int i = 0; i < w.lsbox->count(); ++i) texts << w.lsbox->item(i)->text();
    EXPECT_EQ(texts.join(' ').toStdString(), c.Remaining) << c.Selected;
    EXPECT_EQ(w.ImgView->LayerCount(), 2);
    EXPECT_EQ(w.lsbox->currentRow(), c.NowSelected) << c.Selected;
    EXPECT_EQ(w.ImgView->Selected(), c.NowSelected) << c.Selected;
  }
  // Deleting the last entry disables the controls.
  TfrmWaterMark& w = *Dialog;
  QTest::mouseClick(w.btnDelete, Qt::LeftButton);
  QTest::mouseClick(w.btnDelete, Qt::LeftButton);
  EXPECT_EQ(w.lsbox->count(), 0);
  EXPECT_EQ(w.ImgView->LayerCount(), 0);
  EXPECT_FALSE(w.trcTextTran->isEnabled());
  EXPECT_FALSE(w.btnDelete->isEnabled());
}

TEST_F(WaterMarkDialogTest, CancelLeavesTheRecordAndOkWritesEveryEntry) {
  TlvFilesRecord& record = AddRow(Clip(), {TextMark("Kept", 5, 6, 0, 2)});
  const TWmRec before = *record.WaterMarks[0];
  const TWmRec* object = record.WaterMarks[0].get();
  // The scripted file chooser answers the next Add Image with the logo path.
  Scripted.Dialogs.Selections.push_back({QString::fromStdString(Logo())});
  TfrmWaterMark& w = Show();
  QTest::mouseClick(w.btnAddText, Qt::LeftButton);
  QTest::mouseClick(w.btnAddImage, Qt::LeftButton);
  ASSERT_EQ(w.lsbox->count(), 3);
  QTest::mouseClick(w.lsbox->viewport(), Qt::LeftButton, {},
                    w.lsbox->visualItemRect(w.lsbox->item(0)).center());
  QTest::mouseClick(w.btnDelete, Qt::LeftButton);
  QTest::mouseClick(w.btnCancel, Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
  // Cancel stops the player.
  EXPECT_EQ(w.DEDadiru().State(), psStop);
  ASSERT_EQ(record.WaterMarks.size(), 1u);
  // The record still owns the same object, unchanged, after an add, a delete and Cancel.
  EXPECT_EQ(record.WaterMarks[0].get(), object);
  EXPECT_EQ(record.WaterMarks[0]->Text, before.Text);
  EXPECT_EQ(record.WaterMarks[0]->TextLeft, before.TextLeft);
  EXPECT_EQ(record.WaterMarks[0]->TextWidth, before.TextWidth);

  // Again, and this time Ok: the stored entry, a new text and the image, in list order.
  Scripted.Dialogs.Selections.push_back({QString::fromStdString(Logo())});
  TfrmWaterMark& again = Show();
  QTest::mouseClick(again.btnAddImage, Qt::LeftButton);
  QTest::mouseClick(again.btnAddText, Qt::LeftButton);
  // The text is selected at index 2 after Add Text, so Up moves it to index 1, before the image.
  QTest::mouseClick(again.btnUp, Qt::LeftButton);  // the text goes behind the image
  again.trcTextTran->SetPositionL(30);
  again.trcTextHoriz->SetPositionL(100);
  again.trcTextVert->SetPositionL(40);
  // These two arrows move the start up to 1 and the end down to 2.
  QTest::mouseClick(again.btnStartUp1, Qt::LeftButton);
  QTest::mouseClick(again.btnStartUpEndDown, Qt::LeftButton);
  QTest::mouseClick(again.btnOk, Qt::LeftButton);
  ASSERT_EQ(record.WaterMarks.size(), 3u);
  // Ok fills the record's existing object in place and appends new objects for the two added
  // entries.
  EXPECT_EQ(record.WaterMarks[0].get(), object) << "an existing object is filled again";
  EXPECT_EQ(record.WaterMarks[0]->Text, "Kept");
  const TWmRec& text = *record.WaterMarks[1];
  EXPECT_EQ(text.Kind, kWaterMarkText);
  EXPECT_EQ(text.Text, "Add Text");
  EXPECT_EQ(text.TextAlpha, 30);
  EXPECT_EQ(text.TextLeft, 100);
  EXPECT_EQ(text.TextTop, 40);
  EXPECT_EQ(text.StartSec, 1);
  EXPECT_EQ(text.EndSec, 2);
  EXPECT_EQ(text.TextFont.Size, 20) << "the pickers still show the entry selected at opening";
  EXPECT_EQ(text.TextWidth, WaterMarkTextExtent(text.TextFont, QStringLiteral("Add Text")).width());
  const TWmRec& image = *record.WaterMarks[2];
  EXPECT_EQ(image.Kind, kWaterMarkImage);
  EXPECT_EQ(image.ImageFile, Logo());
  EXPECT_EQ(image.ImageWidth, 48);
  EXPECT_EQ(image.ImageHeight, 32);
  // The added image is centred on the 320 x 240 picture at its native 48 x 32 size, so left is 160
  // - 24 and top is 120 - 16.
  EXPECT_EQ(image.ImageLeft, 160 - 24);  // centred on the picture
  EXPECT_EQ(image.ImageTop, 120 - 16);
  EXPECT_EQ(image.ImageAlpha, 200) << "the transparency the bar showed";
  EXPECT_EQ(image.StartSec, 0);
  EXPECT_EQ(image.EndSec, 3);
}

TEST_F(WaterMarkDialogTest, AddImageOffersEveryPictureTypeFirstAndRefusesWhatItCannotRead) {
  AddRow(Clip());
  const std::string junk = Home.File("junk.bmp");
  WriteFile(junk, "no picture");
  // The first Add Image gets an empty choice (cancelled). The second gets a file that is not a
  // picture.
  Scripted.Dialogs.Selections = {{}, {QString::fromStdString(junk)}};
  TfrmWaterMark& w = Show();
  QTest::mouseClick(w.btnAddImage, Qt::LeftButton);
  ASSERT_FALSE(Scripted.Dialogs.LastFilters.empty());
  // The list the dialog opens with shows PNG, JPEG and BMP files alike.
  const QStringList first = Scripted.Dialogs.LastFilters[0].Patterns;
  for (const char* pattern : {"*.png", "*.jpg", "*.jpeg", "*.bmp"}) {
    EXPECT_TRUE(first.contains(QLatin1String(pattern))) << pattern;
  }
  EXPECT_EQ(w.lsbox->count(), 0) << "cancelled";
  EXPECT_TRUE(Scripted.Messages.Shown.empty());
  QTest::mouseClick(w.btnAddImage, Qt::LeftButton);
  EXPECT_EQ(w.lsbox->count(), 0);
  ASSERT_EQ(Scripted.Messages.Shown.size(), 1u);
  // An unreadable file shows one warning and adds no entry.
  EXPECT_EQ(Scripted.Messages.Shown[0].Title, "Warning");
}

TEST_F(WaterMarkDialogTest, PropertyControlsChangeTheSelectedLayer) {
  AddRow(Clip(), {TextMark("Abc", 40, 50, 0, 3), TextMark("Second", 60, 70, 0, 3)});
  TfrmWaterMark& w = Show();
  QTest::mouseClick(w.lsbox->viewport(), Qt::LeftButton, {},
                    w.lsbox->visualItemRect(w.lsbox->item(0)).center());
  const TLayerRect before = w.ImgView->LayerRect(0);
  // A bigger size re-renders the text to its new extent at the same corner.
  w.suiFontSizeCmb->setCurrentText(QStringLiteral("40"));
  TWmFont font = w.Entries()[0].TextFont;
  EXPECT_EQ(font.Size, 40);
  const QSize big = WaterMarkTextExtent(font, QStringLiteral("Abc"));
  EXPECT_EQ(w.ImgView->LayerRect(0),
            (TLayerRect{before.Left, before.Top, 1.0 * big.width(), 1.0 * big.height()}));
  // Clicks 8 pixels from the left, on the check box itself rather than its label.
  QTest::mouseClick(w.suiChkItalic, Qt::LeftButton, {}, QPoint(8, w.suiChkItalic->height() / 2));
  EXPECT_TRUE(w.Entries()[0].TextFont.Italic);
  // The second radio button makes the back transparent and disables the background colour picker.
  QTest::mouseClick(w.rb2, Qt::LeftButton, {}, QPoint(8, w.rb2->height() / 2));
  EXPECT_FALSE(w.Entries()[0].OpaqueBack);
  EXPECT_FALSE(w.suiColorBoxbackground->isEnabled());
  w.trcTextTran->SetPositionL(7);
  EXPECT_EQ(w.ImgView->LayerAlpha(0), 7);
  EXPECT_EQ(w.edtTextTran->text(), QStringLiteral("7"));
  // Up and Down change the drawing order with the list.
  QTest::mouseClick(w.btnDown, Qt::LeftButton);
  EXPECT_EQ(w.lsbox->item(1)->text(), QStringLiteral("Abc"));
  EXPECT_EQ(w.lsbox->currentRow(), 1);
  EXPECT_EQ(w.ImgView->LayerAlpha(1), 7);
  EXPECT_EQ(w.ImgView->LayerRect(0).Left, 60);
  QTest::mouseClick(w.btnUp, Qt::LeftButton);
  EXPECT_EQ(w.lsbox->item(0)->text(), QStringLiteral("Abc"));
  EXPECT_EQ(w.ImgView->LayerAlpha(0), 7);
  // The arrows move a thumb by a second and its text follows; the bar keeps the thumbs in the
  // file and apart.
  const struct {
    QToolButton* Arrow;
    int Start, End;
  } steps[] = {{w.btnStartUp1, 1, 3},         {w.btnStartUpEndDown, 1, 2},
               {w.btnStartUpEndDown, 1, 2},   {w.btnStartUpStartDown, 0, 2},
               {w.btnStartUpStartDown, 0, 2}, {w.btnStartUpEndUp, 0, 3},
               {w.btnStartUpEndUp, 0, 3}};
  for (const auto& s : steps) {
    QTest::mouseClick(s.Arrow, Qt::LeftButton);
    EXPECT_EQ(w.Entries()[0].StartSec, s.Start) << s.Arrow->objectName().toStdString();
    EXPECT_EQ(w.Entries()[0].EndSec, s.End) << s.Arrow->objectName().toStdString();
    // The time fields follow the thumbs, and all values here fit the single-digit form "0:00:0N".
    EXPECT_EQ(w.edtStart->text(), QStringLiteral("0:00:0%1").arg(s.Start));
    EXPECT_EQ(w.edtEnd->text(), QStringLiteral("0:00:0%1").arg(s.End));
  }
}

TEST_F(WaterMarkDialogTest, DraggingInTheViewMovesAndResizesTheSelectedLayer) {
  AddRow(Clip(), {TextMark("Drag me", 100, 100, 0, 3), TextMark("Other", 10, 200, 0, 3)});
  TfrmWaterMark& w = Show();
  TWaterMarkView* view = w.ImgView;
  // Opening selects the last layer, "Other".
  ASSERT_EQ(view->Selected(), 1);
  // A click on a layer selects it and its entry.
  const TLayerRect first = view->Placement().ToView(view->LayerRect(0));
  // Three view pixels inside the first layer's corner is enough to hit it.
  const QPointF onFirst(first.Left + 3, first.Top + 3);
  SendMouse(view, QEvent::MouseButtonPress, onFirst, Qt::LeftButton);
  SendMouse(view, QEvent::MouseButtonRelease, onFirst, Qt::NoButton);
  ASSERT_EQ(view->Selected(), 0);
  EXPECT_EQ(w.lsbox->currentRow(), 0);
  EXPECT_EQ(w.trcTextVert->PositionL(), 100);
  const TViewPlacement p = view->Placement();
  const TLayerRect start = view->LayerRect(0);
  const TLayerRect band = view->BandRect();
  // Move: press inside, 20 view pixels right and 10 down.
  const QPointF inside(band.Left + band.Width / 2, band.Top + band.Height / 2);
  SendMouse(view, QEvent::MouseButtonPress, inside, Qt::LeftButton);
  SendMouse(view, QEvent::MouseMove, inside + QPointF(20, 10), Qt::LeftButton);
  SendMouse(view, QEvent::MouseButtonRelease, inside + QPointF(20, 10), Qt::NoButton);
  TLayerRect moved = view->LayerRect(0);
  // A 20 by 10 view-pixel drag moves the layer by those distances divided by the view scale. The
  // position bars then show the rounded picture coordinates.
  EXPECT_NEAR(moved.Left, start.Left + 20 / p.ScaleX, 1e-9);
  EXPECT_NEAR(moved.Top, start.Top + 10 / p.ScaleY, 1e-9);
  EXPECT_EQ(w.trcTextHoriz->PositionL(), std::lround(moved.Left));
  EXPECT_EQ(w.trcTextVert->PositionL(), std::lround(moved.Top));
  // Ctrl and the right handle: both sides move, the centre stays.
  const TLayerRect b = view->BandRect();
  const QPointF right(b.Left + b.Width, b.Top + b.Height / 2);
  // With Ctrl, dragging the right handle 16 view pixels widens both sides. The width grows by 2 *
  // 16 / ScaleX, while the centre and height stay the same.
  SendMouse(view, QEvent::MouseButtonPress, right, Qt::LeftButton, Qt::ControlModifier);
  SendMouse(view, QEvent::MouseMove, right + QPointF(16, 0), Qt::LeftButton, Qt::ControlModifier);
  SendMouse(view, QEvent::MouseButtonRelease, right + QPointF(16, 0), Qt::NoButton);
  const TLayerRect resized = view->LayerRect(0);
  EXPECT_NEAR(resized.Left + resized.Width / 2, moved.Left + moved.Width / 2, 1e-9);
  EXPECT_NEAR(resized.Width, moved.Width + 2 * 16 / p.ScaleX, 1e-9);
  EXPECT_EQ(resized.Height, moved.Height);
  // A press outside every layer keeps the selection and moves nothing.
  SendMouse(view, QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton);
  SendMouse(view, QEvent::MouseMove, QPointF(40, 40), Qt::LeftButton);
  SendMouse(view, QEvent::MouseButtonRelease, QPointF(40, 40), Qt::NoButton);
  EXPECT_EQ(view->LayerRect(0), resized);
}

TEST_F(WaterMarkDialogTest, LayersShowInTheirWholeSecondsAndThePictureCarriesTheCrop) {
  TlvFilesRecord& record =
      AddRow(Clip(), {TextMark("Five", 10, 10, 5, 5), TextMark("Always", 10, 60, 0, 3)});
  record.CropLeft = 20;
  record.CropTop = 10;
  record.CropRight = 40;
  record.CropBottom = 30;
  TfrmWaterMark& w = Show();
  const struct {
    int64_t PtsUs;
    bool Shown;
  } cases[] = {{0, false}, {4999999, false}, {5000000, true}, {5999999, true}, {6000000, false}};
  TBitmap24 picture(320, 240);
  for (const auto& c : cases) {
    w.ShowPicture(picture, c.PtsUs);
    EXPECT_EQ(w.ImgView->LayerVisible(0), c.Shown) << c.PtsUs;
  }
  // The player's pictures arrive with the crop rectangle drawn in.
  ASSERT_TRUE(WaitUntil([&] { return w.DrawnSerial() > 0; }));
  const QImage shown = w.ImgView->Picture();
  ASSERT_EQ(shown.size(), QSize(320, 240));
  // The crop outline is drawn in green at x 20, y 10, x 279 (320 - 40 - 1) and y 209 (240 - 30 -
  // 1). The centre of the picture is not green.
  EXPECT_EQ(shown.pixelColor(20, 100), QColor(0, 128, 0));
  EXPECT_EQ(shown.pixelColor(100, 10), QColor(0, 128, 0));
  EXPECT_EQ(shown.pixelColor(279, 100), QColor(0, 128, 0));
  EXPECT_EQ(shown.pixelColor(100, 209), QColor(0, 128, 0));
  EXPECT_NE(shown.pixelColor(100, 100), QColor(0, 128, 0));
  EXPECT_TRUE(w.ImgView->LayerVisible(1));
  // Once the player draws real frames within the 3 s clip, "Five" is hidden.
  EXPECT_FALSE(w.ImgView->LayerVisible(0)) << "the clip is 3 seconds long";
}

TEST_F(WaterMarkDialogTest, ScreenshotOfATextAndAnImageOverThePicture) {
  AddRow(Clip(), {TextMark("Marten", 30, 170, 0, 3), ImageMark(200, 20, 220, 0, 3)});
  TfrmWaterMark& w = Show();
  // The test waits for several drawn pictures, then pauses so the screenshot stays fixed.
  ASSERT_TRUE(WaitUntil([&] { return w.DrawnSerial() > 2; }));
  QTest::mouseClick(w.imgbtnpause, Qt::LeftButton);
  EXPECT_TRUE(w.imgbtnPlay->isEnabled());
  SaveScreenshot(&w, QStringLiteral("watermark-editor"));
}

// A clip stored lying (96 x 64) that a viewer sees turned a quarter clockwise: the editor shows
// it upright (64 x 96), places its layers on that picture, and outlines the stored crop there
// (16 pixels at the stored left are the upright top).
TEST_F(WaterMarkDialogTest, ATurnedClipIsEditedUpright) {
  const std::string turned = MakeTurnedMedia(
      "wm-turned.mp4", "-f lavfi -i testsrc=size=96x64:rate=10:duration=3 -c:v mpeg4 -q:v 3", 90);
  TlvFilesRecord& record = AddRow(turned, {TextMark("Up", 2, 2, 0, 3)});
  record.CropLeft = 16;
  TfrmWaterMark& w = Show();
  ASSERT_TRUE(WaitUntil([&] { return w.DrawnSerial() > 0; }));
  const QImage& picture = w.ImgView->Picture();
  // The picture and both position bars use the upright 64 x 96 size.
  EXPECT_EQ(picture.size(), QSize(64, 96));
  EXPECT_EQ(w.trcTextHoriz->Max(), 64);
  EXPECT_EQ(w.trcTextVert->Max(), 96);
  // The outline runs across the picture 16 pixels down, not down its side.
  int across = 0, down = 0;
  // Green pixels are counted along row 16 across the full width, and down column 16 from row 20.
  for (int x = 0; x < 64; ++x) across += picture.pixelColor(x, 16) == QColor(0, 128, 0) ? 1 : 0;
  for (int y = 20; y < 96; ++y) down += picture.pixelColor(16, y) == QColor(0, 128, 0) ? 1 : 0;
  EXPECT_EQ(across, 64);
  EXPECT_EQ(down, 2) << "only where the outline's bottom side crosses";
  const std::string phone = SharedMediaFile("exo-portrait_4k60.mp4");
  // A missing shared media folder makes SharedMediaFile return an empty path, and the rest of the
  // test is skipped.
  if (phone.empty()) GTEST_SKIP() << "the shared media folder is not there";
  // The old dialog is dropped before AddRow changes the rows it was built on.
  Dialog.reset();
  AddRow(phone, {TextMark("Marten", 100, 100, 0, 3)});
  TfrmWaterMark& p = Show();
  // A longer wait for the first picture of the large file.
  ASSERT_TRUE(WaitUntil([&] { return p.DrawnSerial() > 0; }, 30000));
  // The portrait clip is shown upright at 2160 x 3840.
  EXPECT_EQ(p.ImgView->Picture().size(), QSize(2160, 3840));
  SaveScreenshot(&p, QStringLiteral("watermark-editor-phone"));
}

TEST_F(WaterMarkDialogTest, WithoutAFileTheStoredWatermarksSurviveOk) {
  const std::string broken = Home.File("broken.avi");
  WriteFile(broken, "this is not a video\n");
  TlvFilesRecord& record = AddRow(broken, {TextMark("Stay", 5, 5, 0, 9)});
  TfrmWaterMark& w = Show();
  // The file does not open, so nothing plays, but the stored entry is still listed.
  EXPECT_FALSE(w.imgbtnpause->isEnabled());
  EXPECT_EQ(w.lsbox->count(), 1);
  QTest::mouseClick(w.btnHelp, Qt::LeftButton);
  ASSERT_EQ(Scripted.Desktop.Urls.size(), 1);
  // Help opens the global help URL through the scripted desktop service.
  EXPECT_EQ(Scripted.Desktop.Urls[0].toString().toStdString(), Global.HelpUrl());
  QTest::mouseClick(w.btnOk, Qt::LeftButton);
  // Ok keeps the stored entry unchanged, including an end second (9) that the file could not
  // confirm.
  ASSERT_EQ(record.WaterMarks.size(), 1u);
  EXPECT_EQ(record.WaterMarks[0]->Text, "Stay");
  EXPECT_EQ(record.WaterMarks[0]->TextLeft, 5);
  EXPECT_EQ(record.WaterMarks[0]->EndSec, 9);
}

}  // namespace
}  // namespace marten::test

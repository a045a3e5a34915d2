// Behaviour of the custom widgets in src/platform that the dialogs rely on.

#include "painted_labels.h"

#include "platform/accellabel.h"
#include "platform/checklistbox.h"
#include "platform/coolmenulabel.h"
#include "platform/pagecontrol.h"
#include "platform/shadowlabel.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTabBar>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Counts the paint events that reach one widget. As an event filter it sees each event before the
// widget does, and the watched widget is not owned. The tests declare the counter after the
// widget, so it goes first and Qt drops the filter with it.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *watched)
    {
        watched->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event carry on to the widget, which therefore still paints while being
        // counted.
        return false;
    }
};

QFont smallFont()
{
    QFont f = QApplication::font();
    // A size in pixels rather than points keeps text metrics independent of the screen's
    // resolution.
    f.setPixelSize(11);
    return f;
}

QImage grabImage(QWidget &w)
{
    // grab() renders the widget off screen, so it works for widgets that were never shown. The
    // common format matters because QImage equality also compares formats.
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Bounding box of the pixels where the two images differ.
QRect differingPixels(const QImage &a, const QImage &b)
{
    // A null rectangle united with another yields the other, so the box stays null while no pixel
    // qualifies. The loops run over the size of the first image, so the second must be at least as
    // large.
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Bounding box of the pixels not of the background colour.
QRect ink(const QImage &img, QRgb background)
{
    // Pixels of an RGB32 image read back with full alpha, so the background passed in must be
    // opaque to match any of them.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

QStringList captions(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QStringLiteral("Group %1").arg(i + 1);
    return list;
}

// A 535 x 187 list as it stands in the main window.
std::unique_ptr<platform::CheckListBox> shownList(int items)
{
    auto list = std::make_unique<platform::CheckListBox>();
    list->setFont(smallFont());
    list->resize(535, 187);
    list->setItemsFromCaptions(captions(items));
    list->show();
    // EXPECT rather than ASSERT, because ASSERT expands to a bare return, which a function with a
    // result does not allow.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    // Lets paints and layout left over from showing finish, so a test starts from a settled list.
    QApplication::processEvents();
    return list;
}

} // namespace

// ---------------------------------------------------------------- CheckListBox

TEST(CheckListBox, ItemsRunDownEachColumnThenIntoTheNext)
{
    auto list = shownList(24);
    ASSERT_EQ(list->count(), 24);
    // A third of the list width, rounded down: 535 / 3 = 178.
    EXPECT_EQ(list->columnWidth(), 178);

    // Only whole rows count. The viewport is at most 187 high, so there are at most 14 rows and 24
    // items must spill into a second column. The two assertions confirm this and also keep the
    // division in the loop valid.
    const int rows = list->viewport()->height() / 13;
    ASSERT_GT(rows, 1);
    ASSERT_LT(rows, 24);
    for (int i = 0; i < list->count(); ++i) {
        const QRect r = list->visualItemRect(list->item(i));
        // With 14 rows, item 16 gives 16 / 14 = 1 and 16 % 14 = 2, so it stands at (178, 26).
        EXPECT_EQ(r.topLeft(), QPoint((i / rows) * 178, (i % rows) * 13)) << "item " << i;
        EXPECT_EQ(r.height(), 13) << "item " << i;
    }
    // Both points lie 20 pixels into a column and halfway down a 13 pixel row. The first hits the
    // top of the second column, the second hits the row below the first item.
    EXPECT_EQ(list->itemAt(QPoint(178 + 20, 6)), list->item(rows));
    EXPECT_EQ(list->itemAt(QPoint(20, 13 + 6)), list->item(1));
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());

    for (int i = 0; i < list->count(); ++i) {
        EXPECT_FALSE(list->checked(i));
        EXPECT_EQ(list->item(i)->text(), QStringLiteral("Group %1").arg(i + 1));
        EXPECT_FALSE(list->item(i)->flags() & Qt::ItemIsEditable);
    }
}

TEST(CheckListBox, ColumnWidthFollowsListWidthAndColumnCount)
{
    struct Case { int width; int columns; int columnWidth; };
    // With several columns the expected width is list width / columns rounded down, as in 401 / 4
    // = 100; a single column is 2 pixels narrower than the list. The first case returns at the end
    // to show that nothing sticks from the settings between.
    const Case cases[] = {
        {535, 3, 178}, {535, 2, 267}, {401, 4, 100}, {300, 1, 298}, {535, 3, 178},
    };
    auto list = shownList(40);
    for (const Case &c : cases) {
        list->setColumns(c.columns);
        list->resize(c.width, 187);
        QApplication::processEvents();
        // Taken afresh for each case, since the viewport height may change with the layout. The
        // item at this index opens the second column, so its left edge equals the column width
        // even where that lies outside the view.
        const int rows = list->viewport()->height() / 13;
        SCOPED_TRACE(testing::Message() << c.width << " px, " << c.columns << " columns");
        EXPECT_EQ(list->columnWidth(), c.columnWidth);
        EXPECT_EQ(list->visualItemRect(list->item(rows)).topLeft(), QPoint(c.columnWidth, 0));
    }
}

TEST(CheckListBox, SetCheckedPaintsAtOnceAndOnlyOnChange)
{
    auto list = shownList(12);
    // Item views paint on their viewport, so the filter has to sit there and not on the list.
    PaintCounter counter(list->viewport());

    list->setChecked(4, true);
    EXPECT_TRUE(list->checked(4));
    EXPECT_GE(counter.paints, 1) << "the tick must reach the screen without the event loop";
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->checked(i), i == 4) << "item " << i;

    // Flushes paints still queued from the first change, which would otherwise be counted against
    // the calls below.
    QApplication::processEvents();
    counter.paints = 0;
    // Four calls that must change nothing: an item already ticked, one already clear, and the
    // indexes just before and just after the valid range. Running the event loop afterwards would
    // deliver any repaint they had queued.
    list->setChecked(4, true);
    list->setChecked(5, false);
    list->setChecked(-1, true);
    list->setChecked(list->count(), true);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_FALSE(list->checked(-1));
    EXPECT_FALSE(list->checked(list->count()));

    list->setChecked(4, false);
    EXPECT_FALSE(list->checked(4));
    EXPECT_GE(counter.paints, 1);
}

TEST(CheckListBox, SpaceTogglesTheCurrentItem)
{
    auto list = shownList(12);
    list->setCurrentRow(7);

    QTest::keyClick(list.get(), Qt::Key_Space);
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->checked(i), i == 7) << "item " << i;

    QTest::keyClick(list.get(), Qt::Key_Space);
    EXPECT_FALSE(list->checked(7));

    QTest::keyClick(list.get(), Qt::Key_Down);
    // The next space acts on the current item, so the move has to be certain before its effect is
    // judged.
    ASSERT_EQ(list->currentRow(), 8);
    QTest::keyClick(list.get(), Qt::Key_Space);
    EXPECT_TRUE(list->checked(8));
    EXPECT_FALSE(list->checked(7));
}

TEST(CheckListBox, LeftClickOnTheCheckBoxTogglesButOnTheTextDoesNot)
{
    auto list = shownList(24);
    const int rows = list->viewport()->height() / 13;
    // Picking a cell away from the left and top edges shows that the box position includes the
    // column and row offset.
    const int target = rows + 2; // third item of the second column
    const QRect cell = list->visualItemRect(list->item(target));
    const QRect box = list->checkBoxRect(target);
    ASSERT_TRUE(cell.contains(box));
    ASSERT_LT(box.right(), cell.left() + 16);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_TRUE(list->checked(target));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_FALSE(list->checked(target));
    // The item is clear at this point, so a right click that toggled would leave it ticked.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, box.center());
    EXPECT_FALSE(list->checked(target));

    // 100 pixels in is far beyond the box, which ends within the first 16, yet still inside the
    // 178 pixel column.
    const QPoint onText(cell.left() + 100, cell.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onText);
    EXPECT_FALSE(list->checked(target));
    EXPECT_EQ(list->currentRow(), target);
    for (int i = 0; i < list->count(); ++i)
        EXPECT_FALSE(list->checked(i)) << "item " << i;
}

TEST(CheckListBox, ClickInTheLastColumnMakesTheItemCurrentWithoutScrolling)
{
    auto list = shownList(40);
    const int rows = list->viewport()->height() / 13;
    // With 14 rows this is min(39, 41) = 39, the last item; with 13 rows it is 38, the foot of the
    // third column. The assertion on the left edge confirms the column.
    const int last = qMin(list->count() - 1, 3 * rows - 1); // bottom of the third column
    const QRect before = list->visualItemRect(list->item(last));
    ASSERT_EQ(before.left(), 2 * 178);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->checkBoxRect(last).center());
    QTest::keyClick(list.get(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(list->currentRow(), last);
    EXPECT_FALSE(list->checked(last)); // ticked by the click, unticked by the space bar
    // Any scrolling to reveal the current item would have shifted this rectangle.
    EXPECT_EQ(list->visualItemRect(list->item(last)), before);
}

// ---------------------------------------------------------------- AccelLabel

namespace {

QImage renderAccel(const QString &text)
{
    platform::AccelLabel label;
    label.setFont(smallFont());
    // Must equal the image size in renderPlain, or the two could never compare equal.
    label.resize(120, 20);
    label.setText(text);
    return grabImage(label);
}

// The same text drawn without any accelerator processing.
QImage renderPlain(const QString &text)
{
    platform::AccelLabel probe; // for its palette and font
    probe.setFont(smallFont());
    QImage img(120, 20, QImage::Format_RGB32);
    img.fill(probe.palette().color(QPalette::Window));
    QPainter p(&img);
    p.setFont(probe.font());
    p.setPen(probe.palette().color(QPalette::WindowText));
    // Without Qt::TextShowMnemonic, drawText treats an ampersand as an ordinary character.
    p.drawText(img.rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    return img;
}

} // namespace

TEST(AccelLabel, DoubleAmpersandIsLiteralAndSingleOneUnderlinesNextCharacter)
{
    EXPECT_EQ(renderAccel("A&&B"), renderPlain("A&B"));
    EXPECT_NE(renderAccel("A&&B"), renderAccel("A&B"));

    // "A&B" is "AB" plus an underline below the B only.
    const QRect underline = differingPixels(renderAccel("A&B"), renderPlain("AB"));
    ASSERT_FALSE(underline.isEmpty());
    const QFontMetrics fm(smallFont());
    // The text is centred vertically, so textTop plus the ascent is the baseline. For a font 14
    // high with ascent 11, the top is 3 and the underline must start below row 12. Sideways, one
    // pixel of slack is allowed around the B.
    const int textTop = (20 - fm.height()) / 2;
    EXPECT_GE(underline.left(), fm.horizontalAdvance('A') - 1);
    EXPECT_LE(underline.right(), fm.horizontalAdvance("AB") + 1);
    EXPECT_GT(underline.top(), textTop + fm.ascent() - 2);
}

TEST(AccelLabel, AnyAmpersandPatternPaints)
{
    platform::AccelLabel label;
    label.resize(120, 20);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    // Covers the empty text and ampersands at the end, where no character follows to be
    // underlined. text() must return the string as set, with its ampersands.
    for (const char *text : {"", "&", "&&", "&&&", "x&", "&x&y", "&&&&z&", "50 & more"}) {
        label.setText(QString::fromUtf8(text));
        label.repaintNow();
        EXPECT_EQ(label.text(), QString::fromUtf8(text));
        EXPECT_FALSE(label.grab().isNull());
    }
}

TEST(AccelLabel, RepaintNowPaintsWithoutTheEventLoop)
{
    platform::AccelLabel label;
    label.resize(200, 20);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    QApplication::processEvents();
    PaintCounter counter(&label);

    label.setText("Emptying group 3 ...");
    // Setting the text may at most schedule a paint; repaintNow then delivers exactly one,
    // synchronously.
    EXPECT_EQ(counter.paints, 0);
    label.repaintNow();
    EXPECT_EQ(counter.paints, 1);
}

// ---------------------------------------------------------------- labels

TEST(ShadowLabel, KeepsBlanksAndDrawsShadowBelowRight)
{
    platform::ShadowLabel label;
    label.setFont(smallFont());
    label.resize(300, 20);
    label.setShadowColor(Qt::red);
    const QRgb background = label.palette().color(QPalette::Window).rgb();

    label.setText("X");
    const QRect plain = ink(grabImage(label), background);
    label.setText("   X");
    const QRect indented = ink(grabImage(label), background);
    // The shadow moves along with the text, so it cancels out of the difference and leaves the
    // width of the three blanks.
    EXPECT_EQ(indented.left() - plain.left(), QFontMetrics(smallFont()).horizontalAdvance("   "));

    QFont crisp = smallFont();
    // Antialiasing would blend edge pixels into in-between colours, and the exact colour
    // comparisons below would miss them.
    crisp.setStyleStrategy(QFont::NoAntialias);
    label.setFont(crisp);
    label.setText("H");
    const QImage img = grabImage(label);
    QRect shadow, text;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c == Qt::red)
                shadow |= QRect(x, y, 1, 1);
            else if (c == label.palette().color(QPalette::WindowText))
                text |= QRect(x, y, 1, 1);
        }
    ASSERT_FALSE(shadow.isEmpty());
    ASSERT_FALSE(text.isEmpty());
    // The bottom right corners are compared because the shadow's last row and column reach past
    // the text and cannot be hidden by it.
    EXPECT_EQ(shadow.bottomRight(), text.bottomRight() + QPoint(1, 1));

    label.resetShadowColor();
    EXPECT_EQ(label.shadowColor(), label.palette().color(QPalette::Button));
}

TEST(CoolMenuLabel, GradientStripWithUpwardCaptionAtTheBottom)
{
    platform::CoolMenuLabel strip;
    QFont f = smallFont();
    f.setBold(true);
    strip.setFont(f);
    strip.resize(25, 300);
    strip.setCaption("Database Cleaner");
    const QImage img = grabImage(strip);

    EXPECT_EQ(strip.sizeHint().width(), 25);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(0, 0, 255));
    // The strip runs from pure blue to nearly black; the small allowance covers rounding in the
    // last row.
    EXPECT_LE(img.pixelColor(0, 299).blue(), 2);

    QRect white;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == Qt::white)
                white |= QRect(x, y, 1, 1);
    ASSERT_FALSE(white.isEmpty());
    EXPECT_GT(white.height(), 3 * white.width()) << "caption runs along the strip";
    // Blended glyph edges are not pure white and fall outside the box, hence the tolerance of 3.
    // The caption should end about 6 pixels above the bottom and centre on column 12 of 0 to 24.
    EXPECT_NEAR(white.bottom(), 300 - 6, 3);
    EXPECT_NEAR(white.center().x(), 12, 3);
}

// ------------------------------------------------- assistive technology

TEST(AccelLabel, ShownTextIsTheTextAsPainted)
{
    struct Case
    {
        const char *text, *shown;
        bool underlined;
    };
    // A pair gives one ampersand; a single one vanishes and underlines what follows. So "&&&x"
    // becomes "&" plus an underlined x, and "Attribute & Size" keeps both blanks, the second
    // underlined. A trailing single ampersand vanishes with nothing to underline.
    for (const Case c : {Case{"Attribute & Size", "Attribute  Size", true}, Case{"A&&B", "A&B", false},
                         Case{"&&&x", "&x", true}, Case{"x&", "x", false}, Case{"&", "", false},
                         Case{"&&&&z&", "&&z", false}, Case{"", "", false},
                         Case{"* MOBILE MESSAGER", "* MOBILE MESSAGER", false}}) {
        EXPECT_EQ(platform::AccelLabel::shownText(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
        // Apart from an underline, the label paints exactly the shown text.
        if (!c.underlined) {
            EXPECT_EQ(renderAccel(c.text), renderPlain(c.shown)) << c.text;
        }
    }
}

namespace {

class PaintedLabel : public ::testing::TestWithParam<PaintedLabelCase>
{
};

} // namespace

TEST_P(PaintedLabel, IsALabelNamedByItsTextAsRead)
{
    const PaintedLabelCase &c = GetParam();
    QWidget window;
    QWidget *label = c.make();
    // The window takes ownership and deletes the label when it goes out of scope.
    label->setParent(&window);
    c.set(label, QString::fromUtf8(c.text));

    // The interface belongs to Qt's accessibility cache and must not be deleted here.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(iface, nullptr);
    const QString read = QString::fromUtf8(c.read);
    EXPECT_EQ(iface->role(), QAccessible::StaticText);
    EXPECT_EQ(iface->text(QAccessible::Name), read);
    QAccessibleTextInterface *text = iface->textInterface();
    ASSERT_NE(text, nullptr) << "no static text";
    EXPECT_EQ(text->characterCount(), read.size());
    EXPECT_EQ(text->text(0, text->characterCount()), read);
    // The end offset is exclusive: 1 to 4 covers three characters, hence mid(1, 3).
    EXPECT_EQ(text->text(1, 4), read.mid(1, 3));
    EXPECT_EQ(text->selectionCount(), 0);

    // Reachable from its window, as a screen reader walks the tree.
    QAccessibleInterface *parent = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(parent, nullptr);
    EXPECT_GE(parent->indexOfChild(iface), 0);

    // A new text is read at once; the empty text reads as nothing.
    c.set(label, QStringLiteral("Second"));
    // The same interface is asked again, so it has to read the widget's current text instead of a
    // copy taken at creation.
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Second"));
    c.set(label, QString());
    EXPECT_EQ(iface->text(QAccessible::Name), QString());
    EXPECT_EQ(text->characterCount(), 0);
}

// The generator names each instance after its case; googletest requires these names to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Controls, PaintedLabel, ::testing::ValuesIn(paintedLabelCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- PageControl

TEST(PageControl, SetActivePageWorksWhileHiddenAndIgnoresCurrentOrForeignPages)
{
    platform::PageControl pages;
    QWidget *first = new QWidget;
    QWidget *second = new QWidget;
    QWidget *third = new QWidget;
    pages.addTab(first, "&Local");
    pages.addTab(second, "&Remote");
    pages.addTab(third, "&Options");
    QWidget foreign;
    // Created after the tabs are added, because adding the first one already emits currentChanged.
    QSignalSpy changes(&pages, &QTabWidget::currentChanged);

    ASSERT_FALSE(pages.isVisible());
    pages.setActivePage(third);
    EXPECT_EQ(pages.activePage(), third);
    EXPECT_EQ(changes.count(), 1);

    // The page already in front, a widget that is no page, and null must all leave the selection
    // alone and emit nothing.
    pages.setActivePage(third);
    pages.setActivePage(&foreign);
    pages.setActivePage(nullptr);
    EXPECT_EQ(pages.activePage(), third);
    EXPECT_EQ(changes.count(), 1);

    pages.resize(300, 200);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    EXPECT_TRUE(third->isVisible());
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
}

TEST(PageControl, PageFillsTheAreaRightUnderTheButtons)
{
    platform::PageControl pages;
    QWidget *first = new QWidget;
    pages.addTab(first, "First");
    pages.addTab(new QWidget, "Second");
    pages.resize(400, 300);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));

    const QRect bar = pages.tabBar()->geometry();
    // The page's parent is the stack inside the tab widget, so its position has to be mapped to
    // the control before comparing it with the bar.
    const QRect page(first->mapTo(&pages, QPoint(0, 0)), first->size());
    EXPECT_EQ(page.left(), 0);
    EXPECT_EQ(page.width(), 400);
    EXPECT_EQ(page.bottom(), 299);
    // Together these bounds allow a gap of 0 to 2 pixels between bar and page.
    EXPECT_GE(page.top(), bar.bottom() + 1);
    EXPECT_LE(page.top(), bar.bottom() + 3);

    // The button of the page in front looks different from the others.
    const QRect tab0 = pages.tabBar()->tabRect(0).translated(bar.topLeft());
    const QImage front = grabImage(pages).copy(tab0);
    pages.setCurrentIndex(1);
    const QImage behind = grabImage(pages).copy(tab0);
    EXPECT_NE(front, behind);
}

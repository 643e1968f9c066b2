// The captioned panel, loaded the way the program loads it: from the built plug-in.
#include <QJsonArray>
#include <QLabel>
#include <QPluginLoader>
#include <QtTest>
#include <memory>

#include "PanelFactory.h"

namespace {

// The one class id the plug-in offers; every test creates its panel through the factory with this
// id.
const QString PanelId = QStringLiteral("Trimbox.UserControl1");

// Calls the panel's invokable partTwips by name, so the test needs no header for the panel class;
// a failed call warns and returns a null QRect, which then fails the caller's comparison.
QRect part(QWidget* panel, const QString& name)
{
    QRect r;
    if (!QMetaObject::invokeMethod(panel, "partTwips", Q_RETURN_ARG(QRect, r), Q_ARG(QString, name)))
        qWarning("partTwips not callable");
    return r;
}

// Works like part, through the meta-object; an uncallable method leaves the default QSize of -1 by
// -1, which matches no expected size.
QSize twipsSize(QWidget* panel)
{
    QSize s;
    QMetaObject::invokeMethod(panel, "twipsSize", Q_RETURN_ARG(QSize, s));
    return s;
}

bool setTwipsSize(QWidget* panel, int w, int h)
{
    return QMetaObject::invokeMethod(panel, "setTwipsSize", Q_ARG(int, w), Q_ARG(int, h));
}

// writeProperties returns the property bag; the tests check which keys it holds, since a key is
// left out where the value equals its default or ambient value.
QVariantMap save(QWidget* panel)
{
    QVariantMap bag;
    QMetaObject::invokeMethod(panel, "writeProperties", Q_RETURN_ARG(QVariantMap, bag));
    return bag;
}

bool load(QWidget* panel, const QVariantMap& bag)
{
    return QMetaObject::invokeMethod(panel, "readProperties", Q_ARG(QVariantMap, bag));
}

// Colors within 3 per channel count as equal, so pixels whose exact value may vary with rounding
// can still be checked; alpha is not compared.
bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

} // namespace

class TestPanel : public QObject {
    Q_OBJECT

    QPluginLoader m_loader;
    // Set once in initTestCase from the loaded instance; every other test relies on it being
    // non-null.
    ControlFactory* m_factory = nullptr;

    // The caller owns the returned panel, so it is deleted when the test's pointer goes out of
    // scope.
    std::unique_ptr<QWidget> newPanel(QWidget* parent = nullptr)
    {
        return std::unique_ptr<QWidget>(m_factory->create(PanelId, parent));
    }

private slots:
    void initTestCase()
    {
        // The plug-in is looked up beside the test binary, not on a search path.
        m_loader.setFileName(QCoreApplication::applicationDirPath() + QStringLiteral("/libtrimbox.so"));
        QVERIFY2(m_loader.load(), qPrintable(m_loader.errorString()));
        // qobject_cast gives null if the root object does not implement ControlFactory, which the
        // next check turns into a failure of the whole test case.
        m_factory = qobject_cast<ControlFactory*>(m_loader.instance());
        QVERIFY(m_factory);
    }

    void libraryNamesItsClassBeforeLoading()
    {
        // Reads the JSON metadata embedded in the plug-in, which is available without creating the
        // instance.
        const QJsonArray ids = m_loader.metaData().value(QStringLiteral("MetaData")).toObject()
                                   .value(QStringLiteral("classIds")).toArray();
        QCOMPARE(ids, QJsonArray{PanelId});
        QCOMPARE(m_factory->classIds(), QStringList{PanelId});
        // An id the factory does not list yields null rather than a panel.
        QCOMPARE(m_factory->create(QStringLiteral("Trimbox.UserControl2"), nullptr), nullptr);
    }

    void createdPanel()
    {
        auto panel = newPanel(nullptr);
        QVERIFY(panel);
        QCOMPARE(panel->metaObject()->className(), "UserControl1");
        // 4800 twips at 320 pixels is 15 twips per pixel, the ratio the other size checks rely on.
        QCOMPARE(twipsSize(panel.get()), QSize(4800, 3600));
        QCOMPARE(panel->size(), QSize(320, 240));
        QCOMPARE(panel->property("Caption").toString(), QStringLiteral("title"));
        const QFont font = panel->property("Font").value<QFont>();
        QCOMPARE(font.family(), QStringLiteral("宋体"));
        QCOMPARE(font.pointSizeF(), 10.5);
        QVERIFY(font.bold());
        auto* label = panel->findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("title"));
    }

    // Every row starts from a new 4800 x 3600 panel; a part whose step would get a negative
    // size keeps that first layout while the other parts follow the new size.
    void layout_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("shape1");
        QTest::addColumn<QRect>("image1");
        QTest::addColumn<QRect>("shape2");
        QTest::addColumn<int>("labelWidth");

        // The layout at 4800 x 3600, which a row expects a part to keep when the new size is too
        // small for that part.
        const QRect firstImage(1, 1, 4798, 463), firstBody(0, 457, 4800, 3135);
        // Shape2 ends 8 twips above the bottom and starts at 457, so its height is height - 8 -
        // 457; Image1 is inset by 1 on each side, and the label is width - 88 wide: 3000 - 88 =
        // 2912.
        QTest::newRow("3000x2000") << QSize(3000, 2000) << QRect(0, 0, 3000, 465) << QRect(1, 1, 2998, 463)
                                   << QRect(0, 457, 3000, 1992 - 457) << 2912;
        QTest::newRow("as created") << QSize(4800, 3600) << QRect(0, 0, 4800, 465) << firstImage
                                    << firstBody << 4712;
        // 300 - 8 - 457 is negative, so Shape2 keeps the first layout while Shape1 and Image1 take
        // the new width.
        QTest::newRow("lower than the bar") << QSize(3000, 300) << QRect(0, 0, 3000, 465)
                                            << QRect(1, 1, 2998, 463) << firstBody << 2912;
        // 465 - 8 - 457 = 0, an empty body that is still applied.
        QTest::newRow("exactly the bar") << QSize(3000, 465) << QRect(0, 0, 3000, 465)
                                         << QRect(1, 1, 2998, 463) << QRect(0, 457, 3000, 0) << 2912;
        // 50 - 88 is negative, so the label keeps 4712 while the body gets 1000 - 8 - 457 = 535.
        QTest::newRow("narrower than the caption margin") << QSize(50, 1000) << QRect(0, 0, 50, 465)
                                                          << QRect(1, 1, 48, 463) << QRect(0, 457, 50, 535) << 4712;
        // A width of 0 would make Image1's width -2, so it keeps its first shape as well.
        QTest::newRow("no width") << QSize(0, 1000) << QRect(0, 0, 0, 465) << firstImage
                                  << QRect(0, 457, 0, 535) << 4712;
    }

    void layout()
    {
        QFETCH(QSize, size);
        auto panel = newPanel();
        // Each row sets the size on a fresh panel, so no earlier row's kept parts carry over.
        QVERIFY(setTwipsSize(panel.get(), size.width(), size.height()));
        QCOMPARE(twipsSize(panel.get()), size);
        QTEST(part(panel.get(), QStringLiteral("Shape1")), "shape1");
        QTEST(part(panel.get(), QStringLiteral("Image1")), "image1");
        QTEST(part(panel.get(), QStringLiteral("Shape2")), "shape2");
        const QRect label = part(panel.get(), QStringLiteral("Label1"));
        // The caption's offset from the top left does not change with size.
        QCOMPARE(label.topLeft(), QPoint(120, 140));
        QTEST(label.width(), "labelWidth");
    }

    // The host may size the panel in pixels; sizes set in twips stay exact even where they
    // fall between pixels.
    void twipsAndPixels()
    {
        QWidget host;
        auto* panel = m_factory->create(PanelId, &host);
        // Showing the host and waiting for exposure makes the pixel checks below run on a visible,
        // laid-out window.
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        // 200 x 100 pixels at 15 twips per pixel gives 3000 x 1500 twips, and Shape2 is 1500 - 8 -
        // 457 = 1035 tall.
        panel->resize(200, 100);
        QCOMPARE(twipsSize(panel), QSize(3000, 1500));
        QCOMPARE(part(panel, QStringLiteral("Shape2")), QRect(0, 457, 3000, 1035));

        QVERIFY(setTwipsSize(panel, 3000, 2000));
        // 2000 / 15 is 133.3 pixels; the twips size read back stays 2000 rather than 133 x 15 =
        // 1995.
        QCOMPARE(panel->size(), QSize(200, 133));
        QCOMPARE(twipsSize(panel), QSize(3000, 2000));
        QCOMPARE(part(panel, QStringLiteral("Shape2")).height(), 1535);
        // 120, 140 and 120 + 2912 twips, to the nearest pixel.
        QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("Label1"))->geometry().topLeft(), QPoint(8, 9));
        // 3032 / 15 rounds to 202, and QRect::right() is one less than left + width, hence 201.
        QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("Label1"))->geometry().right(), 201);
    }

    void paintsBodyBarAndFrames()
    {
        auto panel = newPanel();
        // 3000 x 2000 twips is 200 x 133 pixels, so the grab's last row is 132.
        QVERIFY(setTwipsSize(panel.get(), 3000, 2000));
        const QImage shot = panel->grab().toImage();
        const QColor frame = panel->palette().color(QPalette::Highlight);
        QCOMPARE(shot.pixelColor(100, 80), QColor(129, 169, 226));
        // The bar's fill is compared within a tolerance at its top and bottom rows, while the
        // body's color at row 80 must be exact.
        QVERIFY(near(shot.pixelColor(100, 1), QColor(174, 223, 244)));
        QVERIFY(near(shot.pixelColor(100, 29), QColor(160, 193, 234)));
        QCOMPARE(shot.pixelColor(100, 0), frame);   // bar frame
        QCOMPARE(shot.pixelColor(0, 15), frame);
        QCOMPARE(shot.pixelColor(0, 80), frame);    // body frame
        QCOMPARE(shot.pixelColor(100, 132), frame); // its bottom edge, 1992 twips down
    }

    void captionSavedUnlessDefault_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("stored");
        // Only the exact default is left out of the bag; a different case or an empty string is
        // stored.
        QTest::newRow("default") << QStringLiteral("title") << false;
        QTest::newRow("chinese") << QStringLiteral("功能导航") << true;
        QTest::newRow("other case") << QStringLiteral("Title") << true;
        QTest::newRow("empty") << QString("") << true;
    }

    void captionSavedUnlessDefault()
    {
        QFETCH(QString, caption);
        QFETCH(bool, stored);
        auto panel = newPanel();
        QVERIFY(panel->setProperty("Caption", caption));
        QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("Label1"))->text(), caption);
        const QVariantMap bag = save(panel.get());
        QCOMPARE(bag.contains(QStringLiteral("Caption")), stored);

        // The second panel starts with another caption, so a bag without Caption must bring back
        // the default on load, not leave the old value.
        auto other = newPanel();
        other->setProperty("Caption", QStringLiteral("合同库"));
        QVERIFY(load(other.get(), bag));
        QCOMPARE(other->property("Caption").toString(), caption);
    }

    void fontSavedUnlessAmbient_data()
    {
        QTest::addColumn<bool>("inHost");
        QTest::addColumn<bool>("ambient");
        QTest::newRow("application font") << false << true;
        QTest::newRow("other than application font") << false << false;
        QTest::newRow("host's font") << true << true;
        QTest::newRow("other than host's font") << true << false;
    }

    void fontSavedUnlessAmbient()
    {
        QFETCH(bool, inHost);
        QFETCH(bool, ambient);
        QWidget host;
        QFont hostFont(QStringLiteral("Noto Serif CJK SC"));
        hostFont.setPointSize(13);
        hostFont.setBold(true);
        host.setFont(hostFont);
        // With no parent the ambient font is the application's; inside the host it is the host's
        // bold 13-point font.
        QWidget* parent = inHost ? &host : nullptr;
        const QFont ambientFont = inHost ? host.font() : QApplication::font();
        // A font that leaves weight unset must not turn bold inside a bold host.
        QFont font(QStringLiteral("Noto Sans CJK SC"), 15);
        font.setItalic(true);
        // Replacing the font with the ambient one is what makes the save leave the Font key out.
        if (ambient)
            font = ambientFont;

        auto panel = newPanel(parent);
        QVERIFY(panel->setProperty("Font", font));
        QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("Label1"))->font(), font);
        const QVariantMap bag = save(panel.get());
        QCOMPARE(bag.contains(QStringLiteral("Font")), !ambient);

        // The reloaded panel gets the same parent, so a missing Font key resolves to the same
        // ambient font.
        auto other = newPanel(parent);
        QVERIFY(load(other.get(), bag));
        QCOMPARE(other->property("Font").value<QFont>(), font);
        QCOMPARE(other->findChild<QLabel*>(QStringLiteral("Label1"))->font(), font);
    }

    void loadIgnoresCaseOfKeys()
    {
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPointSize(15);
        auto panel = newPanel();
        // Keys whose case differs from the property names still reach Font and Caption.
        QVERIFY(load(panel.get(), {{QStringLiteral("FONT"), font}, {QStringLiteral("caption"), QStringLiteral("客户管理")}}));
        QCOMPARE(panel->property("Font").value<QFont>(), font);
        QCOMPARE(panel->property("Caption").toString(), QStringLiteral("客户管理"));
    }
};

// Builds a main that creates the application object the widget tests need and runs the private
// slots as tests.
QTEST_MAIN(TestPanel)
#include "test_panel.moc"

// Notification-area icon, about box and the maker's web notice.
#include "Fixture.h"
#include "Mod_Main.h"
#include "WebNotice.h"
#include "cSysTray.h"
#include "frmAbout.h"

#include <QBuffer>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStringEncoder>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {
// Every event of a tray control, as "Down 1 0", "Move 0", ...
class TrayEvents {
public:
    // Each connection has no context object, so it lasts as long as the control; every test
    // declares the logger right after the control and emits only while both are alive.
    explicit TrayEvents(cSysTray& t)
    {
        QObject::connect(&t, &cSysTray::MouseMove, [this](int id) { log << QStringLiteral("Move %1").arg(id); });
        QObject::connect(&t, &cSysTray::MouseDown, [this](int b, int id) { log << QStringLiteral("Down %1 %2").arg(b).arg(id); });
        QObject::connect(&t, &cSysTray::MouseUp, [this](int b, int id) { log << QStringLiteral("Up %1 %2").arg(b).arg(id); });
        QObject::connect(&t, &cSysTray::MouseDblClick, [this](int b, int id) { log << QStringLiteral("Dbl %1 %2").arg(b).arg(id); });
    }
    // Entries are appended in emission order, so tests compare whole ordered sequences, including
    // which event comes first.
    QStringList log;
};

// Counts the bytes that the GBK codec produces, which is one per ASCII character and two per Han
// character; for example, the six-character Han string repeated eight times gives 96.
int gbkBytes(const QString& s)
{
    QStringEncoder gbk("GBK");
    return int(QByteArray(gbk.encode(s)).size());
}

// Keeps only the OpenUrl requests, in the order they were made, so a test can count how many links
// one action opened and which ones.
QList<Msg::Request> opened(const ScriptedMessages& m)
{
    QList<Msg::Request> out;
    for (const Msg::Request& r : m.requests)
        if (r.kind == Msg::Kind::OpenUrl) out << r;
    return out;
}
}

class TestTrayAbout : public QObject {
    Q_OBJECT
private slots:
    void trayAddRemove();
    void trayTipAndIcon();
    void trayMessage_data();
    void trayMessage();
    void trayActivation_data();
    void trayActivation();
    void trayRemovedFromItsOwnEvent();
    void fitTip_data();
    void fitTip();

    void readResponse_data();
    void readResponse();
    void handleNotice_data();
    void handleNotice();
    void noticePopup();

    void aboutBox();
    void homePageLink();
};

// Walks setInTray through removing before any add, adding twice, removing twice and adding again,
// and checks that the control never owns more than one QSystemTrayIcon child.
void TestTrayAbout::trayAddRemove()
{
    cSysTray t;
    QVERIFY(!t.InTray());
    QCOMPARE(t.TrayTip(), QStringLiteral("VB 5 - SysTray Control."));
    QVERIFY(!t.TrayIcon().isNull());

    // Never added: false only stores the value.
    t.setInTray(false);
    // A false before the first add must not create the icon child, so no QSystemTrayIcon exists
    // yet.
    QVERIFY(!t.InTray() && !t.iconAdded());
    QVERIFY(!t.findChild<QSystemTrayIcon*>());

    t.setInTray(true);
    // The second true must be a no-op; the count below proves that no second icon was created.
    t.setInTray(true);
    QVERIFY(t.InTray() && t.iconAdded());
    QCOMPARE(t.findChildren<QSystemTrayIcon*>().size(), 1);

    t.setInTray(false);
    QVERIFY(!t.InTray() && !t.iconAdded());
    // After removal the child still exists, since findChild is dereferenced here, and it is only
    // hidden.
    QVERIFY(!t.findChild<QSystemTrayIcon*>()->isVisible());
    t.setInTray(false);
    QVERIFY(!t.iconAdded());

    // Removed and added again: still one icon.
    t.setInTray(true);
    QVERIFY(t.iconAdded());
    QCOMPARE(t.findChildren<QSystemTrayIcon*>().size(), 1);
    // The reused icon is visible only where the platform offers a tray, so the expectation follows
    // isAvailable rather than a fixed true.
    QCOMPARE(t.findChild<QSystemTrayIcon*>()->isVisible(), cSysTray::isAvailable());
}

void TestTrayAbout::trayTipAndIcon()
{
    cSysTray t;
    t.setTrayTip(QStringLiteral("TolvarLedgerwise2011"));
    t.setInTray(true);
    // The pointer is kept through the later removal and re-add because the same child icon is
    // reused.
    QSystemTrayIcon* shown = t.findChild<QSystemTrayIcon*>();
    QVERIFY(shown);
    QCOMPARE(shown->toolTip(), QStringLiteral("TolvarLedgerwise2011"));

    // Shown: the tip changes at once.
    t.setTrayTip(QStringLiteral("系统正在关闭，请稍候。"));
    QCOMPARE(shown->toolTip(), QStringLiteral("系统正在关闭，请稍候。"));

    // Not shown: stored, and used by the next add.
    t.setInTray(false);
    t.setTrayTip(QStringLiteral("下一次"));
    QCOMPARE(shown->toolTip(), QStringLiteral("系统正在关闭，请稍候。"));
    t.setInTray(true);
    QCOMPARE(shown->toolTip(), QStringLiteral("下一次"));

    // A long tip is kept whole but shown cut.
    const QString longTip = QString(70, QLatin1Char('x'));
    t.setTrayTip(longTip);
    QCOMPARE(t.TrayTip(), longTip);
    // The stored tip stays 70 characters long, but the shown one is cut to the 63-byte budget that
    // fitTip enforces.
    QCOMPARE(shown->toolTip(), QString(63, QLatin1Char('x')));

    // A filled pixmap gives an icon with its own cacheKey, so identity can be compared on both the
    // stored and the shown side.
    QPixmap pm(16, 16);
    pm.fill(Qt::red);
    const QIcon red(pm);
    t.setTrayIcon(red);
    QCOMPARE(t.TrayIcon().cacheKey(), red.cacheKey());
    QCOMPARE(shown->icon().cacheKey(), red.cacheKey());
    t.setTrayIcon(QIcon());   // ignored
    // A null icon changes neither the stored icon nor the shown one, so the non-null default
    // checked in trayAddRemove holds.
    QCOMPARE(t.TrayIcon().cacheKey(), red.cacheKey());
    QCOMPARE(shown->icon().cacheKey(), red.cacheKey());
}

// Codes 512 to 518 map to Move and to Down, Up and Dbl for button 1 (left) or button 2 (right),
// and the id is passed through unchanged. Every code outside that range, including 511, 519, 520,
// 0x465 and 0, must raise nothing.
void TestTrayAbout::trayMessage_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("512 move") << 512 << 0 << QStringList{"Move 0"};
    QTest::newRow("513 left down") << 513 << 0 << QStringList{"Down 1 0"};
    QTest::newRow("514 left up") << 514 << 0 << QStringList{"Up 1 0"};
    QTest::newRow("515 left double") << 515 << 0 << QStringList{"Dbl 1 0"};
    QTest::newRow("516 right down") << 516 << 0 << QStringList{"Down 2 0"};
    QTest::newRow("517 right up") << 517 << 0 << QStringList{"Up 2 0"};
    QTest::newRow("518 right double") << 518 << 0 << QStringList{"Dbl 2 0"};
    QTest::newRow("id passed on") << 513 << 7 << QStringList{"Down 1 7"};
    QTest::newRow("511 below") << 511 << 0 << QStringList{};
    QTest::newRow("519 middle down") << 519 << 0 << QStringList{};
    QTest::newRow("520 middle up") << 520 << 0 << QStringList{};
    QTest::newRow("callback 0x465") << 0x465 << 0 << QStringList{};
    QTest::newRow("zero") << 0 << 0 << QStringList{};
}

void TestTrayAbout::trayMessage()
{
    QFETCH(int, message);
    QFETCH(int, id);
    QFETCH(QStringList, events);
    cSysTray t;
    TrayEvents ev(t);
    // The handler is called directly without adding the icon, so the mapping is tested even where
    // no tray exists.
    t.OnTrayMessage(message, id);
    QCOMPARE(ev.log, events);
}

// A Trigger becomes a left Down and Up pair. A DoubleClick becomes Dbl then Up, with no Down. A
// Context becomes the right-button pair. Middle and unknown reasons raise nothing, and the id is
// always 0.
void TestTrayAbout::trayActivation_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("left click") << int(QSystemTrayIcon::Trigger) << QStringList{"Down 1 0", "Up 1 0"};
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << QStringList{"Dbl 1 0", "Up 1 0"};
    QTest::newRow("right click") << int(QSystemTrayIcon::Context) << QStringList{"Down 2 0", "Up 2 0"};
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << QStringList{};
    QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << QStringList{};
}

void TestTrayAbout::trayActivation()
{
    QFETCH(int, reason);
    QFETCH(QStringList, events);
    cSysTray t;
    TrayEvents ev(t);
    t.setInTray(true);
    // Emitting activated on the child stands in for a real click, so no visible tray is needed.
    emit t.findChild<QSystemTrayIcon*>()->activated(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(ev.log, events);
}

// The control must still deliver the Up after a MouseDown handler has hidden the icon, and the
// icon object must survive because its own signal is still being delivered.
void TestTrayAbout::trayRemovedFromItsOwnEvent()
{
    // The tray menu's exit runs inside the right button's MouseDown and takes the icon away.
    cSysTray t;
    TrayEvents ev(t);
    // This handler is connected after TrayEvents, so Qt calls the logger first and "Down 2 0" is
    // recorded before the removal runs.
    QObject::connect(&t, &cSysTray::MouseDown, &t, [&t](int button, int) {
        if (button == 2) t.setInTray(false);
    });
    t.setInTray(true);
    QSystemTrayIcon* icon = t.findChild<QSystemTrayIcon*>();
    emit icon->activated(QSystemTrayIcon::Context);
    QCOMPARE(ev.log, (QStringList{"Down 2 0", "Up 2 0"}));
    QVERIFY(!t.InTray() && !t.iconAdded());
    QVERIFY(!icon->isVisible());

    // A later sign-in shows it again, with the same single icon.
    t.setInTray(true);
    // The same pointer shows that the re-add reuses the hidden icon instead of deleting it and
    // building a new one.
    QCOMPARE(t.findChildren<QSystemTrayIcon*>(), QList<QSystemTrayIcon*>{icon});
    emit icon->activated(QSystemTrayIcon::Trigger);
    // mid(2) skips the Down and Up pair left by the first, right-button click.
    QCOMPARE(ev.log.mid(2), (QStringList{"Down 1 0", "Up 1 0"}));
}

// The budget is 63 GBK bytes. Forty Han characters are 80 bytes, so 31 are kept, which is 62
// bytes, since 32 would make 64. With "a" in front, 1 + 31×2 = 63 fits exactly. With "ab", 2 + 62
// = 64 is too many, so only 30 Han characters stay and no character is split in half.
void TestTrayAbout::fitTip_data()
{
    const QString han = QStringLiteral("合同管理系统").repeated(8);   // 48 characters, 96 GBK bytes
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ascii 70") << QString(70, QLatin1Char('a')) << QString(63, QLatin1Char('a'));
    QTest::newRow("ascii 64") << QString(64, QLatin1Char('a')) << QString(63, QLatin1Char('a'));
    QTest::newRow("ascii 63") << QString(63, QLatin1Char('a')) << QString(63, QLatin1Char('a'));
    QTest::newRow("chinese 40") << han.left(40) << han.left(31);
    QTest::newRow("odd byte left over") << QStringLiteral("a") + han << QStringLiteral("a") + han.left(31);
    QTest::newRow("no half character") << QStringLiteral("ab") + han << QStringLiteral("ab") + han.left(30);
    QTest::newRow("closing tip") << QStringLiteral("系统正在关闭，请稍候。") << QStringLiteral("系统正在关闭，请稍候。");
    QTest::newRow("short") << QStringLiteral("TolvarLedgerwise2011") << QStringLiteral("TolvarLedgerwise2011");
    QTest::newRow("empty") << QString() << QString();
    // A character outside the BMP is one unit: its two halves stay together.
    QTest::newRow("surrogate pair") << QString(62, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600") + "b"
                                    << QString(62, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600");
}

// Beyond the exact match, every row must fit in 63 GBK bytes and must not end on a lone high
// surrogate.
void TestTrayAbout::fitTip()
{
    QFETCH(QString, tip);
    QFETCH(QString, shown);
    const QString got = cSysTray::fitTip(tip);
    QCOMPARE(got, shown);
    QVERIFY(gbkBytes(got) <= 63);
    QVERIFY(got.isEmpty() || !got.back().isHighSurrogate());
}

// The expected count is the length divided by 1024, rounded up: 1025 gives 2, 3000 gives 3, and
// empty text gives 0.
void TestTrayAbout::readResponse_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("pieces");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("one piece") << 1024 << 1;
    QTest::newRow("just over") << 1025 << 2;
    QTest::newRow("3000 characters") << 3000 << 3;
}

void TestTrayAbout::readResponse()
{
    QFETCH(int, length);
    QFETCH(int, pieces);
    // Chinese characters take three bytes each, so piece edges fall inside them.
    const QString unit = QStringLiteral("success◆◆公告◇◇");
    QString text;
    while (text.size() < length) text += unit;
    text.truncate(length);

    QByteArray bytes = text.toUtf8();
    QBuffer buf(&bytes);
    QVERIFY(buf.open(QIODevice::ReadOnly));
    // Starting at -1 shows that the count was really written, even for empty input where 0 is
    // expected.
    int read = -1;
    const QString got = WebNotice::readResponse(&buf, &read);
    // Equality with the whole input shows that characters split between pieces are decoded whole.
    QCOMPARE(got.size(), length);
    QCOMPARE(got, text);
    QCOMPARE(read, pieces);
}

void TestTrayAbout::handleNotice_data()
{
    // "◆◆" splits records and "◇◇" splits fields. Record 0, the text before the first "◆◆", is
    // never shown, and a record with only two fields gets no pop-up. The text must contain
    // "success", spelled exactly so, anywhere at all, even as a shown field.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("answers");   // the pop-up's answers in turn
    QTest::addColumn<QStringList>("popups");    // "f0|f1|f2" of each pop-up shown
    QTest::addColumn<QStringList>("boxes");     // message boxes shown

    QTest::newRow("one record") << QStringLiteral("success◆◆A◇◇B◇◇C") << QStringList{} << QStringList{"A|B|C"}
                                << QStringList{};
    QTest::newRow("no success") << QStringLiteral("fail◆◆A◇◇B◇◇C") << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("success is case-sensitive") << QStringLiteral("Success◆◆A◇◇B◇◇C") << QStringList{}
                                               << QStringList{} << QStringList{};
    QTest::newRow("empty") << QString() << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("answer shown once") << QStringLiteral("success◆◆A◇◇B◇◇C") << QStringList{"已阅"}
                                       << QStringList{"A|B|C"} << QStringList{"已阅"};
    QTest::newRow("two fields skipped") << QStringLiteral("success◆◆A◇◇B◆◆C◇◇D◇◇E◇◇F") << QStringList{}
                                        << QStringList{"C|D|E"} << QStringList{};
    QTest::newRow("record 0 never shown") << QStringLiteral("X◇◇Y◇◇Z success") << QStringList{} << QStringList{}
                                          << QStringList{};
    // Here the first answer is empty and shows no box, while the second record's answer "答复" is
    // shown once in an OkOnly box.
    QTest::newRow("success anywhere") << QStringLiteral("head◆◆A◇◇B◇◇C◆◆D◇◇E◇◇success") << QStringList{"", "答复"}
                                      << QStringList{"A|B|C", "D|E|success"} << QStringList{"答复"};
    QTest::newRow("empty fields") << QStringLiteral("success◆◆◇◇◇◇") << QStringList{} << QStringList{"||"}
                                  << QStringList{};
}

void TestTrayAbout::handleNotice()
{
    QFETCH(QString, text);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, popups);
    QFETCH(QStringList, boxes);

    // Collects the message boxes and URL opens made during the test, which are read back through
    // texts() and requests.
    ScriptedMessages msgs;
    QWidget owner;
    QStringList shown;
    WebNotice::handleNotice(text, &owner,
                            [&](QWidget* w, const QString& f0, const QString& f1, const QString& f2, int a, int b) {
                                // QCOMPARE returns from its function on failure, so it is wrapped
                                // in a void lambda that is called at once inside this
                                // QString-returning callback.
                                [&] {
                                    QCOMPARE(w, &owner);
                                    QCOMPARE(a, 0);
                                    QCOMPARE(b, 102);
                                }();
                                shown << f0 + QLatin1Char('|') + f1 + QLatin1Char('|') + f2;
                                // Answers are used in order; once they run out an empty string is
                                // returned, and that shows no message box.
                                return answers.isEmpty() ? QString() : answers.takeFirst();
                            });
    QCOMPARE(shown, popups);
    QCOMPARE(msgs.texts(), boxes);
    for (const Msg::Request& r : msgs.requests) {
        QCOMPARE(r.style, int(Msg::OkOnly));
        QCOMPARE(r.title, AppTitle);
    }
}

void TestTrayAbout::noticePopup()
{
    ScriptedMessages msgs;
    QString title, message, detail;
    bool okClicked = false;
    // Queued before the modal call, this runs inside the pop-up's own event loop, where
    // activeModalWidget is the pop-up.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg) return;
        title = dlg->windowTitle();
        if (auto* l = dlg->findChild<QLabel*>(QStringLiteral("Message"))) message = l->text();
        if (auto* l = dlg->findChild<QLabel*>(QStringLiteral("Detail"))) {
            detail = l->text();
            emit l->linkActivated(QStringLiteral("https://www.tolvar.example/notice/1"));
        }
        if (auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("Command1"))) {
            ok->click();
            okClicked = true;
        }
    });
    // Should the pop-up not be found, it is closed rather than left waiting.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { if (QWidget* w = QApplication::activeModalWidget()) w->close(); });
    guard.start(5000);
    const QString r = WebNotice::showNoticePopup(nullptr, QStringLiteral("新版本"), QStringLiteral("TKW 已更新。"),
                                                 QStringLiteral("https://www.tolvar.example/notice/1"), 0, 102);
    QVERIFY(okClicked);
    // Pressing Command1 makes the pop-up return an empty answer, which handleNotice treats as no
    // reply.
    QCOMPARE(r, QString());
    QCOMPARE(title, QStringLiteral("新版本"));
    QCOMPARE(message, QStringLiteral("TKW 已更新。"));
    QVERIFY(detail.contains(QStringLiteral("https://www.tolvar.example/notice/1")));
    const QList<Msg::Request> urls = opened(msgs);
    QCOMPARE(urls.size(), 1);
    QCOMPARE(urls.first().text, QStringLiteral("https://www.tolvar.example/notice/1"));
}

// The link button opens MakerSite::home() once and leaves the box open, while OK hides it with the
// result Accepted.
void TestTrayAbout::aboutBox()
{
    ScriptedMessages msgs;
    frmAbout dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("关于"));
    QVERIFY(dlg.isModal());
    auto* version = dlg.findChild<QLabel*>(QStringLiteral("Label2"));
    auto* link = dlg.findChild<QPushButton*>(QStringLiteral("CurtButton2"));
    auto* ok = dlg.findChild<QPushButton*>(QStringLiteral("Command1"));
    QVERIFY(version && link && ok);
    QCOMPARE(version->text(), QStringLiteral("版本:1.0.0"));
    QCOMPARE(link->text(), MakerSite::home());
    QCOMPARE(ok->text(), QStringLiteral("确定"));

    dlg.show();
    // Simulated clicks need a shown, exposed window.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::mouseClick(link, Qt::LeftButton);
    const QList<Msg::Request> urls = opened(msgs);
    QCOMPARE(urls.size(), 1);
    QCOMPARE(urls.first().text, MakerSite::home());
    QVERIFY(dlg.isVisible());

    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

void TestTrayAbout::homePageLink()
{
    ScriptedMessages msgs;
    // openHomePage reads the global at call time. It is restored before any check, so a failing
    // QCOMPARE cannot leave it changed for later tests.
    const QString saved = HomePageUrl;
    HomePageUrl = QStringLiteral("https://www.tolvar.example/home");
    WebNotice::openHomePage();
    HomePageUrl = saved;
    const QList<Msg::Request> urls = opened(msgs);
    QCOMPARE(urls.size(), 1);
    QCOMPARE(urls.first().text, QStringLiteral("https://www.tolvar.example/home"));
}

TKW_TEST_MAIN(TestTrayAbout)
#include "test_tray_about.moc"

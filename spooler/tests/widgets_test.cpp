// The spooler's widgets offscreen: the message box's answers, the cash tape's rules,
// the port picker, the sign-on dialog's checks, the main window's menus; and
// pictures of the main window, the tape with a receipt, the boxes (PNG files in the
// build tree, to be looked at).

#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>

#include "platform/registry/registry.h"
#include "platform/registry/temp_registry.h"
#include "platform/testing/gui_test_main.h"
#include "platform/variant/codepage.h"
#include "spooler/about.h"
#include "spooler/application.h"
#include "platform/serial/serialport.h"
#include "spooler/comcombo.h"
#include "spooler/icons.h"
#include "spooler/mainform.h"
#include "spooler/printform.h"
#include "spooler/regform.h"
#include "spooler/spoolermessage.h"
#include "spooler/spoolerstate.h"
#include "spooler/tests/fake_driver.h"

using namespace tolver;
using namespace tolver::testing;

namespace {

// Renders the widget as it currently looks and writes it to name.png under PNG_DIR. The directory
// is created first so the save has a place to go. The return value of save is not checked, so a
// failed write does not fail the test.
void SavePng(QWidget& w, const QString& name) {
    QDir().mkpath(PNG_DIR);
    w.grab().save(QString(PNG_DIR) + "/" + name + ".png");
}

// Answers the next modal box with a key once it is up.
void PressInNextBox(Qt::Key key) {
    // With a zero delay the lambda waits in the event queue and runs only once the box's own modal
    // loop is spinning, which is when activeModalWidget returns it. The ASSERT_NE inside returns
    // from the lambda, not from the calling test.
    QTimer::singleShot(0, [key] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, key);
    });
}

TEST(MessageBox, AnswersOfBothForms) {
    SetSpoolerMessageSeen(true);  // as where a cashier sees the box
    struct Case {
        bool yesNo;
        Qt::Key key;
        int answer;
    };
    // Each case pairs a form (OK only, or Yes/No) with the key pressed. The OK form answers 0 to
    // both Escape and Return. The Yes/No form answers -1 to Escape and 0 to Return.
    for (const Case c : {Case{false, Qt::Key_Escape, 0}, Case{false, Qt::Key_Return, 0}, Case{true, Qt::Key_Escape, -1},
                         Case{true, Qt::Key_Return, 0}}) {
        // All four cases share one EXPECT, so the trace labels a failure with the form flag and
        // the key code.
        SCOPED_TRACE(std::to_string(c.yesNo) + " " + std::to_string(c.key));
        // The key press is queued before the call because ShowSpoolerMessage blocks until the box
        // is answered.
        PressInNextBox(c.key);
        EXPECT_EQ(ShowSpoolerMessage("Текст", kTitleMessage, c.yesNo), c.answer);
    }
    // Setting nullopt undoes the true set above, so later tests do not inherit it.
    SetSpoolerMessageSeen(std::nullopt);
}

TEST(MessageBox, CaptionsAndPicture) {
    // Both forms are built directly rather than run modally, so their captions and buttons can be
    // read and their pictures taken.
    TfrmMyMessage ok("Связь с кассовым аппратом временно прервана.", kTitleMessage, false);
    EXPECT_EQ(ok.windowTitle(), "Тольвер. Сообщение");
    EXPECT_EQ(ok.bOk->text(), "OK");
    EXPECT_TRUE(ok.bCancel->isHidden());
    TfrmMyMessage ask(kTextLinkFailure, kTitleError, true);
    EXPECT_EQ(ask.bOk->text(), "Да");
    EXPECT_EQ(ask.bCancel->text(), "Нет");
    // The box is shown before the label is measured, so the layout has already sized it.
    ask.show();
    // The long failure text is shown whole: the box grows rather than cutting it.
    EXPECT_GE(ask.lText->height(), ask.lText->heightForWidth(ask.lText->width()));
    SavePng(ask, "message_yesno");
    ok.show();
    SavePng(ok, "message_ok");
}

TEST(CashTape, LineRules) {
    TfrmPrint tape;
    // Feeds bytes one at a time, as the register sends them. Taking each byte as unsigned char
    // passes the bytes above 127 as 128..255 rather than as negative values.
    const auto feed = [&](const std::string& s) {
        for (const unsigned char c : s) tape.AddChar(c);
    };
    feed("A");
    EXPECT_EQ(tape.Lines(), QStringList{"A"});  // the first character starts the first line
    // After "A", the CR adds nothing visible and each LF starts a new line, giving A, B, an empty
    // line, then C.
    feed("\r\nB\n\nC");
    EXPECT_EQ(tape.Lines(), (QStringList{"A", "B", "", "C"}));
    TfrmPrint fresh;
    // An LF on an empty tape does not create an empty first line. The tape stays empty until 'x'
    // starts it, so the result is just "x".
    fresh.AddChar(10);
    fresh.AddChar('x');
    EXPECT_EQ(fresh.Lines(), QStringList{"x"});
    // Code page 1251 letters.
    TfrmPrint cyr;
    cyr.AddChar(0xC8);  // И
    EXPECT_EQ(cyr.Lines(), QStringList{"И"});
}

TEST(CashTape, TheThousandAndFirstLineClearsIt) {
    TfrmPrint tape;
    tape.AddChar('1');
    for (int i = 2; i <= 1000; ++i) tape.AddChar(10);
    EXPECT_EQ(tape.Lines().size(), 1000);
    tape.AddChar(10);
    EXPECT_TRUE(tape.Lines().isEmpty());
    tape.AddChar('z');
    EXPECT_EQ(tape.Lines(), QStringList{"z"});
}

TEST(CashTape, KeysDoNotEditItAndTheReceiptPicture) {
    TfrmPrint empty;  // a register that sends no print copy
    empty.show();
    SavePng(empty, "cash_tape_empty");
    TfrmPrint tape;
    // The receipt has ten text lines ending in LF. The trailing LF opens an eleventh, empty line,
    // so the size check below expects 11.
    const std::string receipt =
        "   МАГАЗИН \"РОМАШКА\"\n  ДОБРО ПОЖАЛОВАТЬ\n\nКАССИР 1\nОТДЕЛ 01        12.50\nОТДЕЛ 02         3.00\n"
        "----------------------\nИТОГ             15.50\nНАЛИЧНЫМИ        20.00\nСДАЧА             4.50\n";
    // The register sends code page 1251.
    for (const unsigned char c : Utf8ToCp1251(receipt)) tape.AddChar(c);
    tape.show();
    // Typing, Backspace and Delete are sent to the memo. The first line still matches the receipt
    // afterwards, which shows the keys changed nothing.
    QTest::keyClicks(tape.memo, "abc");
    QTest::keyClick(tape.memo, Qt::Key_Backspace);
    QTest::keyClick(tape.memo, Qt::Key_Delete);
    EXPECT_TRUE(tape.memo->isReadOnly());  // no paste from the context menu either
    EXPECT_EQ(tape.Lines()[0], "   МАГАЗИН \"РОМАШКА\"");
    EXPECT_EQ(tape.Lines().size(), 11);
    SavePng(tape, "cash_tape");
}

class TTwoPorts : public TComCombo {
public:
    // Only ports 1 and 3 count as present, whatever the machine running the test has.
    bool PortExists(std::uint8_t N) override { return N == 1 || N == 3; }
};

TEST(ComCombo, PresentPortsAndNumbers) {
    TTwoPorts combo;
    // Pointing devRoot at a missing directory keeps any real adapters out of the list.
    combo.devRoot = "/nonexistent";  // no adapters
    // With true only present ports are listed, giving two items: Com1 and Com3.
    combo.FillPorts(true);
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), "Com1");
    EXPECT_EQ(combo.itemText(1), "Com3");
    combo.SetPortNumber(3);
    EXPECT_EQ(combo.GetPortNumber(), 3);
    // Not there: shown as what it is rather than as another port.
    combo.SetPortNumber(2);
    EXPECT_EQ(combo.GetPortNumber(), 2);
    EXPECT_TRUE(combo.currentText().startsWith(QString::fromStdString("Com2: " + ComDevicePath(2) + " — ")))
        << combo.currentText().toStdString();
    EXPECT_EQ(combo.count(), 3);
    // With false the list holds eight items, present or not.
    combo.FillPorts(false);
    EXPECT_EQ(combo.count(), 8);
    combo.clear();
    // Once the list is cleared there is no current item, and the number reads as 0.
    EXPECT_EQ(combo.GetPortNumber(), 0);
}

TEST(RegDialog, Checks) {
    TCashOpProperties op;
    op.N = 2;
    op.Description = "Петрова";
    op.Password = "5173";
    struct Case {
        const char* what;
        const TCashOpProperties* selected;
        const char* typed;
        const char* password;
        TRegCheck result;
        std::int32_t n;
    };
    // The maximum operator number passed below is 9. A picked operator needs the password exactly
    // as stored, so "5173 " is rejected. A typed number from 1 to 9 is accepted with any password,
    // which is carried in choice.Password. Typing 10, 0 or a name gives BadNumber. Every failing
    // case expects N to be -1.
    const Case cases[] = {
        {"picked, right password", &op, "Петрова", "5173", TRegCheck::Ok, 2},
        {"picked, wrong case", &op, "Петрова", "5173 ", TRegCheck::BadPassword, -1},
        {"typed number, any password", nullptr, "7", "abc", TRegCheck::Ok, 7},
        {"typed above MaxOp", nullptr, "10", "", TRegCheck::BadNumber, -1},
        {"typed 0", nullptr, "0", "", TRegCheck::BadNumber, -1},
        {"typed text", nullptr, "Иванов", "", TRegCheck::BadNumber, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh choice for each case keeps N and Password from leaking between cases.
        TRegChoice choice;
        EXPECT_EQ(CheckRegInput(c.selected, c.typed, c.password, 9, choice), c.result);
        EXPECT_EQ(choice.N, c.n);
        // Password is checked only for the typed-number case, the one where the typed password is
        // passed on.
        if (c.result == TRegCheck::Ok && !c.selected) {
            EXPECT_EQ(choice.Password, c.password);
        }
    }
}

TEST(RegDialog, StaysOpenWithTheErrorText) {
    TSpoolerSetup setup;
    // The single operator is created as number 1, which is the N the dialog's choice should report
    // once accepted.
    auto* op = static_cast<TCashOpProperties*>(setup.OpList.CreateItem(1));
    op->Description = "Кассир 1";
    op->Password = "5173";
    TfrmReg dialog(setup, 9);
    EXPECT_EQ(dialog.comboOp->currentText(), "Кассир 1");
    dialog.show();
    dialog.editPassword->setText("1111");
    // With the wrong password, OK keeps the dialog open and puts the error text in Label1.
    dialog.bOk->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Label1->text(), "Неверный пароль кассира");
    SavePng(dialog, "reg_dialog_error");
    // Editing the password clears the error text before the next try.
    dialog.editPassword->setText("5173");
    EXPECT_EQ(dialog.Label1->text(), "");
    dialog.bOk->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Choice().N, 1);
}

class MainWindowTest : public ::testing::Test {
protected:
    TempRegistry registry;
    ComPtr<TFakeDriver> driver = MakeComObject<TFakeDriver>();
    // The factory hands out the shared fake for "Fake.Driver" and throws for any other name. A
    // setup naming some other driver therefore fails to create its object.
    TfrmMain::TObjectFactory factory = [this](const std::string& progId) -> ComPtr<IDispatch> {
        if (progId != "Fake.Driver") throw Exception("Class not registered");
        return ComPtr<IDispatch>(driver.get());
    };
    // Writes a setup naming the fake driver to HKEY_LOCAL_MACHINE under kSpoolerSetupKey. Tests
    // call it before building TSpoolerProgram, so the program starts with the fake.
    void ChooseFakeDriver() {
        TSpoolerSetup s;
        s.DriverSetup.CashDriverProperties->AutoObjectName = "Fake.Driver";
        s.SaveToRegistry(HKEY_LOCAL_MACHINE, kSpoolerSetupKey);
    }
};

TEST_F(MainWindowTest, MenuAndTheReducedMenu) {
    TSpoolerProgram program(nullptr, factory);
    TfrmMain& main = program.Main();
    EXPECT_EQ(TfrmMain::Instance(), &main);
    EXPECT_EQ(main.windowTitle(), "Тольвер");
    QStringList names, captions;
    // Separators are recorded as "-", so the caption list mirrors the menu's layout.
    for (QAction* a : main.PopupMenu1->actions()) {
        names << a->objectName();
        captions << (a->isSeparator() ? "-" : a->text());
    }
    EXPECT_EQ(names, (QStringList{"N6", "N7", "N13", "N14", "nPause", "N8", "N9", "N11", "N10", "N2", "N1", "N3", "N4", "N5"}));
    EXPECT_EQ(captions, (QStringList{"&Регистрация кассира", "&Отчеты КА", "Закрыть &чек", "-", "Пауза",
                                     "Про&граммирование", "-", "По&дключение", "&Параметры", "-", "&Кассовая лента",
                                     "О програ&мме", "-", "Вы&ход"}));
    // The default action is N10, the "&Параметры" item.
    EXPECT_EQ(main.PopupMenu1->defaultAction(), main.N10);
    // In the reduced menu only "Закрыть &чек", "О програ&мме" and "Вы&ход" stay visible.
    main.SetMenuFull(false);
    QStringList visible;
    for (QAction* a : main.PopupMenu1->actions())
        if (a->isVisible() && !a->isSeparator()) visible << a->text();
    EXPECT_EQ(visible, (QStringList{"Закрыть &чек", "О програ&мме", "Вы&ход"}));
}

TEST_F(MainWindowTest, WithoutDriverTheStatusWindowTellsIt) {
    // No driver has been chosen here, so the status text reports that no cash register is
    // installed.
    TSpoolerProgram program(nullptr, factory);
    TfrmMain& main = program.Main();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.lInfo->text(), "Кассовый аппарат не установлен");
    EXPECT_FALSE(main.HasTray());  // offscreen: no tray, the window carries the menu
    ASSERT_NE(main.bMenu, nullptr);
    EXPECT_EQ(main.bMenu->menu(), main.PopupMenu1);
    SavePng(main, "main_no_driver");
}

// The spooler's state that cannot be read is said under every status text, and the
// receipt is taken as open.
TEST_F(MainWindowTest, TheStatusWindowSaysWhatOfTheStateWasNotRead) {
    ChooseFakeDriver();
    TRegistry reg(HKEY_LOCAL_MACHINE);
    // Writing CheckOpen as a string, where a DWORD is read, makes the state unreadable. The test
    // expects the reason to be shown in lInfo and the receipt to be treated as open.
    ASSERT_TRUE(reg.OpenKey(kSpoolerStateKey, true));
    reg.WriteString("CheckOpen", "1");
    TSpoolerProgram program(nullptr, factory);
    TfrmMain& main = program.Main();
    const QString unread = "состояние спулера не прочитано: значение \"CheckOpen\" не REG_DWORD";
    EXPECT_TRUE(main.lInfo->text().contains(unread)) << main.lInfo->text().toStdString();
    EXPECT_TRUE(main.Core().Receipt().Open());
    main.Core().Link().TimerStateTick();  // a poll: the link's own text comes back
    EXPECT_TRUE(main.lInfo->text().startsWith("Связь с кассовым аппаратом установлена"));
    EXPECT_TRUE(main.lInfo->text().contains(unread)) << main.lInfo->text().toStdString();
    EXPECT_TRUE(main.isVisible());
    SavePng(main, "main_state_unread");
}

TEST_F(MainWindowTest, WithoutTrayTheWindowIsShownAlsoWhenConnectedAtOnce) {
    ChooseFakeDriver();
    TSpoolerProgram program(nullptr, factory);
    TfrmMain& main = program.Main();
    TSpoolerCore& core = main.Core();
    EXPECT_EQ(core.Link().State(), lsConnected);
    EXPECT_TRUE(main.isVisible());
}

TEST_F(MainWindowTest, RestoringAndConnectedPictures) {
    ChooseFakeDriver();
    // A restore result of 4 leaves the link in lsRestoring after start. Raising the command result
    // for 4 and one timer tick bring it to lsConnected.
    driver->RestoreResult = 4;
    TSpoolerProgram program(nullptr, factory);
    TfrmMain& main = program.Main();
    TSpoolerCore& core = main.Core();
    EXPECT_EQ(core.Link().State(), lsRestoring);
    EXPECT_EQ(main.lInfo->text(), "Восстановление связи с кассовым аппаратом...");
    SavePng(main, "main_restoring");
    driver->RaiseCommandResult(4, 0);
    core.Link().TimerStateTick();
    EXPECT_EQ(core.Link().State(), lsConnected);
    EXPECT_TRUE(main.isVisible());  // no tray: the window stays
    SavePng(main, "main_connected");
}

TEST_F(MainWindowTest, CloseRoadEndsWithClosed) {
    ChooseFakeDriver();
    // With a terminate result of 3, triggering N5 ("Вы&ход") moves the link to lsTerminating but
    // does not emit closed yet. closed follows only once result 3 is raised, and the test waits up
    // to five seconds for it.
    driver->TerminateResult = 3;
    TSpoolerProgram program(nullptr, factory);
    TfrmMain& main = program.Main();
    TSpoolerCore& core = main.Core();
    bool closed = false;
    QObject::connect(&main, &TfrmMain::closed, [&] { closed = true; });
    main.N5->trigger();
    EXPECT_EQ(core.Link().State(), lsTerminating);
    EXPECT_FALSE(closed);
    // It says what it waits for, and nothing new goes to the driver meanwhile.
    EXPECT_EQ(main.lInfo->text().toStdString(), kTextFinishing);
    EXPECT_TRUE(main.isVisible());
    // N13 ("Закрыть &чек") is disabled while terminating.
    EXPECT_FALSE(main.N13->isEnabled());
    SavePng(main, "main_finishing");
    driver->RaiseCommandResult(3, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
    EXPECT_TRUE(core.Link().CanQuit());
}

TEST_F(MainWindowTest, AWindowManagersCloseMinimizeAndMaximizeLeaveTheStatusWindowAsItIs) {
    ChooseFakeDriver();
    TSpoolerProgram program(nullptr, factory);
    TfrmMain& main = program.Main();
    TSpoolerCore& core = main.Core();
    bool closed = false;
    QObject::connect(&main, &TfrmMain::closed, [&] { closed = true; });
    // The close a window manager offers arrives as a spontaneous close event.
    QCloseEvent wmClose;
    // The event is marked spontaneous so the window treats it as coming from the window manager
    // rather than from the program.
    QSpontaneKeyEvent::setSpontaneous(&wmClose);
    // Delivered as the window system delivers it (sendEvent would clear the mark).
    static_cast<QObject&>(main).event(&wmClose);
    // Left unaccepted, the close is refused.
    EXPECT_FALSE(wmClose.isAccepted());
    EXPECT_TRUE(main.isVisible());  // no tray: the window carries the menu and stays
    EXPECT_EQ(core.Link().PendingAction(), paNone);
    EXPECT_EQ(core.Link().State(), lsConnected);  // the closing sequence has not begun
    // Minimizing and maximizing are each undone back to the normal state. qWaitFor is needed
    // because the reset passes through the event loop.
    for (const Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowMaximized}) {
        main.setWindowState(state);
        EXPECT_TRUE(QTest::qWaitFor([&] { return main.windowState() == Qt::WindowNoState; }, 5000)) << state;
    }
    // "Выход" still takes the closing sequence to its end.
    main.N5->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
}

TEST(AboutBox, Picture) {
    // The version block is the program file's: a file named as the program has one.
    TempRegistry folder;
    // The temporary folder serves as scratch space for an empty file named like the program, from
    // which the about box takes its version block.
    const std::string program = (folder.dir() / "Spooler").string();
    std::ofstream(program) << "";
    TfrmAbout about(SpoolerIcon(), program);
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.labelProductName->text(), "Тольвер");
    EXPECT_TRUE(about.labelMemAvailible->text().startsWith("Memory available: "));
    // MemoryText groups thousands with spaces: 16314988 becomes "16 314 988", while 512 needs no
    // separator.
    EXPECT_EQ(MemoryText(16314988), "Memory available: 16 314 988 Кбайт");
    EXPECT_EQ(MemoryText(512), "Memory available: 512 Кбайт");
    about.show();
    SavePng(about, "about");
}

}  // namespace

TOLVER_GUI_TEST_MAIN()

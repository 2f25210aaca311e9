// The automation server over a private session bus: its members as generic D-Bus tools see
// them, argument mapping and refusals, events to two clients, clients that leave or
// are killed, the modal sign-on, Prepare, spoolctl, and the spooler started by the bus from
// the file that its registration switch writes.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "platform/registry/temp_registry.h"
#include "spooler/automation/automationbus.h"
#include "spooler/automation/automationserver.h"
#include "spooler/automation/serverswitches.h"
#include "spooler/automation/spoolerautomation.h"
#include "spooler/automation/tests/fakehost.h"
#include "spooler/client/tests/bus_helpers.h"
#include "spooler/client/spoolclient.h"
#include "spooler/tests/core_rig.h"

namespace tolver::spooler {
namespace {

using client::SpoolAuto;
using client::SpoolAuto1;
using client::SpoolError;
using testing::CtlRun;
using testing::FakeHost;
using testing::Spoolctl;
using testing::WaitFor;


// A client of its own on the session bus.
QDBusConnection NewConnection() {
    // The counter gives every call its own connection name ("client1", "client2", ...).
    // connectToBus hands back the existing connection when a name is reused, so the unique names
    // are what let each test hold several clients that the server tells apart by their unique bus
    // names.
    static int n = 0;
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client%1").arg(++n));
}

// A raw call, answered while the server in this process serves.
QDBusMessage RawCall(QDBusConnection c, const QString& path, const QString& interface, const QString& member,
                     const QList<QVariant>& args = {}) {
    // The interface may be passed empty. The bus then dispatches by member name alone, which the
    // later tests rely on when they call a member of an object without naming its interface.
    QDBusMessage m = QDBusMessage::createMethodCall(QLatin1String(bus::kServiceName), path, interface, member);
    m.setArguments(args);
    // The answer comes back as a QDBusMessage, either the reply or an error, and is never thrown.
    // Tests therefore check type(), errorName() and errorMessage() on it directly.
    return client::CallServingEvents(c, m);
}

// A currency argument travels as the raw 64-bit integer of Currency ('x' in the signatures). Raw
// calls pass Cy("1") where the typed client would pass Currency::Parse("1").
QVariant Cy(const char* text) { return QVariant::fromValue<qlonglong>(Currency::Parse(text).raw()); }

// Each test gets a fresh FakeHost and an AutomationServer serving it on the session bus; a server
// that fails to start aborts the test with its error text.
class BusTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<AutomationServer>(&host);
        QString error;
        ASSERT_TRUE(server->Start(&error)) << error.toStdString();
    }
    void TearDown() override {
        // The server is destroyed first, and processEvents then lets the bus traffic caused by its
        // removal be handled before the next test starts its own server.
        server.reset();
        QCoreApplication::processEvents();
    }
    // host is declared before server, so it outlives the server even if TearDown is skipped:
    // members are destroyed in reverse order, and the server holds a pointer to host.
    FakeHost host;
    std::unique_ptr<AutomationServer> server;
};

// Reduces an introspection document to one string per method of the named interface: the name,
// each annotation's value, then each argument as type:name, with '>' before out arguments. For
// example, CanExit with DispId 15, in s Info, out s Info and out b Value gives "CanExit 15 s:Info
// >s:Info >b:Value".
std::vector<std::string> IntrospectedMembers(const QString& xml, const QString& interface) {
    std::vector<std::string> out;
    QXmlStreamReader r(xml);
    bool inInterface = false;
    std::string current;
    while (!r.atEnd()) {
        r.readNext();
        // Every interface element resets the flag, so methods of the standard interfaces listed
        // beside the named one are skipped.
        if (r.isStartElement() && r.name() == QLatin1String("interface"))
            inInterface = r.attributes().value("name") == interface;
        if (!inInterface) continue;
        // A method's start replaces current, so args appended while inside a signal are dropped
        // when the next method begins; only a method's end pushes an entry.
        if (r.isStartElement() && r.name() == QLatin1String("method")) current = r.attributes().value("name").toString().toStdString();
        else if (r.isStartElement() && r.name() == QLatin1String("annotation"))
            current += " " + r.attributes().value("value").toString().toStdString();
        else if (r.isStartElement() && r.name() == QLatin1String("arg"))
            current += std::string(r.attributes().value("direction") == QLatin1String("out") ? " >" : " ") +
                       r.attributes().value("type").toString().toStdString() + ":" +
                       r.attributes().value("name").toString().toStdString();
        else if (r.isEndElement() && r.name() == QLatin1String("method"))
            out.push_back(current);
    }
    return out;
}

TEST_F(BusTest, IntrospectionShowsEveryMemberInDeclarationOrderWithItsDispid) {
    auto c = NewConnection();
    SpoolAuto legacy(c);
    SpoolAuto1 current(c);
    const auto xml = [&](const QString& path) {
        return RawCall(c, path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"))
            .arguments()
            .value(0)
            .toString();
    };
    // The lists are compared as vectors, so declaration order matters as much as content. Order is
    // not DISPID order: in SpoolAuto1, ReturnCash with DISPID 1 comes thirteenth.
    const std::vector<std::string> spoolAuto = {
        "CloseCheck 4 x:Avans", "AddPayDep 8 x:SumWithoutNDS x:NDS x:Sum i:NDep",
        "AddPayArt 9 x:SumWithoutNDS x:NDS x:Sum i:NArt", "Ident 1 s:Value", "DriverInfo 3 >s:Value",
        "IdentOnce 2 s:Value", "AddCash 5 x:Sum b:Print", "ReturnCash 6 x:Sum b:Print", "GetReports 7", "Reg 10",
        "ViewPayArch 12", "BlockKeyb 11", "UnBlockKeyb 13", "Prepare 14 i:pHandle i:aID", "ID 16 >s:Value",
        "AddPayDepName 17 s:Name x:SumWithoutNDS x:Sum i:NDep", "CanExit 15 s:Info >s:Info >b:Value"};
    const std::vector<std::string> spoolAuto1 = {
        "AddPayDep 7 s:Name d:Count x:SumWithoutNDS x:Sum i:NDep >i:Value",
        "AddPayArt 11 d:Count x:SumWithoutNDS x:Sum i:NArt >i:Value", "AddCash 14 x:Sum i:PayType s:Info >i:Value",
        "CloseCheck 15 x:Sum i:PayType >i:Value", "RegOp 16 i:NOp s:NameOp s:Password >i:Value", "UnRegOp 17 >i:Value",
        "InInteraction 18 >b:Value", "ID 19 >s:Value", "AddInfo 20 s:Text >i:Value",
        "CanExit 22 s:Info >s:Info >b:Value", "GetReportsDialog 23", "GetRegDialog 24 >i:Value",
        "ReturnCash 1 x:Sum i:PayType s:Info >i:Value", "ControlEnabled 3 b:Value",
        "DelPayDep 2 x:SumWithoutNDS x:Sum i:NDep >i:Value", "DelPayArt 4 x:SumWithoutNDS x:Sum i:NArt >i:Value",
        "XReportItems 5 >s:Value", "ZReportItems 6 >s:Value", "GetXReport 8 s:Items >i:Value",
        "GetZReport 9 s:Items >i:Value", "TrashID 12 >s:Value", "ArtItems 13 >s:Value",
        "GetArtParams 21 i:N s:Description i:NDep i:NTax x:Price >s:Description >i:NDep >i:NTax >x:Price >i:Value",
        "TaxItems 25 >s:Value",
        "GetTaxParams 26 i:N s:Description x:TaxValue x:TaxValueAdv >s:Description >x:TaxValue >x:TaxValueAdv >i:Value",
        "OpenCheck 10 s:Info >i:Value", "DepItems 27 >s:Value",
        "GetDepParams 29 i:N s:Description i:NTax >s:Description >i:NTax >i:Value",
        "SetArt 30 i:NArt i:NDep i:NTax x:Price s:Description b:Return >i:Value", "BeginMsg 31 >s:Value"};
    EXPECT_EQ(IntrospectedMembers(xml(legacy.path()), QLatin1String(bus::kSpoolAutoInterface)), spoolAuto);
    EXPECT_EQ(IntrospectedMembers(xml(current.path()), QLatin1String(bus::kSpoolAuto1Interface)), spoolAuto1);
    // The events signal is listed on the object itself, beside its methods.
    EXPECT_TRUE(xml(current.path()).contains(QLatin1String("<signal name=\"OnCommandResult\">")));
    // The tree leads a generic tool from the factory to the objects.
    EXPECT_TRUE(xml(QLatin1String(bus::kFactoryPath)).contains(QLatin1String("<node name=\"SpoolAuto1\"/>")));
    EXPECT_TRUE(xml(QStringLiteral("/org/tolver/Spooler/SpoolAuto1"))
                    .contains(QStringLiteral("<node name=\"%1\"/>").arg(current.path().section('/', -1))));
}

// The README's command shows a programmer every member with its signature and DISPID,
// though its own connection has made no object.
TEST_F(BusTest, TheReadmeIntrospectionShowsEveryMember) {
    // gdbus runs as a separate process on the same session bus. Its introspection is answered by
    // the server in this process while WaitFor keeps the event loop running.
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"), {"introspect", "--session", "--dest", QLatin1String(bus::kServiceName),
                                          "--object-path", QLatin1String(bus::kFactoryPath), "--recurse"});
    ASSERT_TRUE(gdbus.waitForStarted()) << "gdbus (libglib2.0-bin) is needed";
    ASSERT_TRUE(WaitFor([&] { return gdbus.state() == QProcess::NotRunning; }, 30000));
    ASSERT_EQ(gdbus.exitCode(), 0) << gdbus.readAllStandardError().toStdString();
    // simplified() collapses gdbus's line breaks and indentation into single spaces, so the
    // expected texts below hold whatever layout gdbus chooses.
    const QString out = QString::fromUtf8(gdbus.readAllStandardOutput()).simplified();
    // A member as gdbus prints it: its DISPID, then its arguments in order.
    const auto shown = [](const bus::Member& m) {
        QStringList args;
        for (const auto& [list, direction] : {std::pair{m.in, "in"}, std::pair{m.out, "out"}})
            for (std::size_t k = 0; k < bus::ArgCount(list); ++k) {
                const bus::Arg a = bus::ArgAt(list, k);
                args << QStringLiteral("%1 %2 %3").arg(QLatin1String(direction), QChar::fromLatin1(a.type),
                                                      QString::fromUtf8(a.name.data(), a.name.size()));
            }
        return QStringLiteral("@org.tolver.Spooler.DispId(\"%1\") %2(%3);")
            .arg(QString::number(m.dispid), QString::fromUtf8(m.name.data(), m.name.size()), args.join(", "));
    };
    // The interface's block, under the folder where its objects appear.
    const auto block = [&](const char* interface, const char* folder) {
        // The search starts at the folder's node, found by the prefix with its last character
        // dropped. The interface block is taken from there to the next "};", and the text is empty
        // when either is missing. This ties each interface to the folder it appears under, not
        // just to some object.
        const qsizetype node = out.indexOf(QStringLiteral("node %1 {").arg(QLatin1String(folder).chopped(1)));
        const qsizetype at = out.indexOf(QStringLiteral("interface %1 {").arg(QLatin1String(interface)), node);
        return node < 0 || at < 0 ? QString() : out.mid(at, out.indexOf(QLatin1String("};"), at) - at);
    };
    // Every row of both member tables must appear, signature and DISPID included, in its
    // interface's block.
    for (const auto& [interface, folder, members] :
         {std::tuple{bus::kSpoolAutoInterface, bus::kSpoolAutoPathPrefix, std::span<const bus::Member>(bus::kSpoolAutoMembers)},
          std::tuple{bus::kSpoolAuto1Interface, bus::kSpoolAuto1PathPrefix, std::span<const bus::Member>(bus::kSpoolAuto1Members)}}) {
        const QString text = block(interface, folder);
        ASSERT_FALSE(text.isEmpty()) << interface << " is not shown:\n" << out.toStdString();
        for (const bus::Member& m : members) EXPECT_TRUE(text.contains(shown(m))) << shown(m).toStdString();
    }
    EXPECT_TRUE(block(bus::kEventsInterface, bus::kSpoolAuto1PathPrefix)
                    .contains(QLatin1String("@org.tolver.Spooler.DispId(\"1\") OnCommandResult(i CommandID, i CommandResult);")));
    EXPECT_TRUE(block(bus::kConnectionPointInterface, bus::kSpoolAuto1PathPrefix)
                    .contains(QLatin1String("Advise(out u Cookie); Unadvise(in u Cookie);")));

    // The folder describes its objects and runs nothing: it says how to make one.
    auto c = NewConnection();
    // The folder path itself is no object: a call on it is refused as UnknownObject, and the
    // message names the factory method that makes one.
    const QDBusMessage call = RawCall(c, QStringLiteral("/org/tolver/Spooler/SpoolAuto1"),
                                      QLatin1String(bus::kSpoolAuto1Interface), QStringLiteral("ID"));
    EXPECT_EQ(call.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));
    EXPECT_TRUE(call.errorMessage().contains(QLatin1String("org.tolver.Spooler.Factory.CreateSpoolAuto1")))
        << call.errorMessage().toStdString();
    // Neither the recursive introspection nor the refused call reaches the host.
    EXPECT_TRUE(host.calls.empty());
}

// Whatever interface the introspection lists, the object answers: the standard ones
// too. The automation interfaces have no D-Bus properties (their properties are
// methods), and Properties says so.
TEST_F(BusTest, EveryListedInterfaceAnswersAndPropertiesPointToTheMethods) {
    auto c = NewConnection();
    SpoolAuto legacy(c);
    SpoolAuto1 current(c);
    const QString props = QStringLiteral("org.freedesktop.DBus.Properties");
    // The folder path is among those checked, so even a path that only describes objects must
    // answer every interface it lists.
    for (const QString& path : QStringList{QLatin1String(bus::kFactoryPath), legacy.path(), current.path(),
                                QStringLiteral("/org/tolver/Spooler/SpoolAuto1")}) {
        SCOPED_TRACE(path.toStdString());
        const QString xml =
            RawCall(c, path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"))
                .arguments()
                .value(0)
                .toString();
        QStringList interfaces;
        for (QXmlStreamReader r(xml); !r.atEnd();)
            if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("interface"))
                interfaces << r.attributes().value("name").toString();
        EXPECT_TRUE(interfaces.contains(props));
        for (const QString& interface : interfaces) {
            SCOPED_TRACE(interface.toStdString());
            // Properties is exercised with GetAll of the empty interface name; any other listed
            // interface is answered through Introspect. In both cases the path must reply, not
            // fail.
            const QDBusMessage reply = interface == props
                                           ? RawCall(c, path, props, "GetAll", {QString()})
                                           : RawCall(c, path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                     "Introspect");
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
            // GetAll must succeed with the a{sv} signature for each listed interface, automation
            // ones included, even though they expose no properties.
            const QDBusMessage all = RawCall(c, path, props, "GetAll", {interface});
            ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage) << all.errorMessage().toStdString();
            EXPECT_EQ(all.signature(), QStringLiteral("a{sv}"));
        }
    }
    const QString i1 = QLatin1String(bus::kSpoolAuto1Interface);
    struct Case {
        QString member;
        QList<QVariant> args;
        QString error;
    };
    // Get and Set of a member name are refused as UnknownProperty, an interface the object lacks
    // as UnknownInterface, and an integer where the interface name belongs as InvalidArgs.
    const Case cases[] = {
        {"Get", {i1, QStringLiteral("ID")}, "org.freedesktop.DBus.Error.UnknownProperty"},
        {"Set", {i1, QStringLiteral("ControlEnabled"), QVariant::fromValue(QDBusVariant(true))},
         "org.freedesktop.DBus.Error.UnknownProperty"},
        {"GetAll", {QStringLiteral("org.example.None")}, "org.freedesktop.DBus.Error.UnknownInterface"},
        {"GetAll", {1}, "org.freedesktop.DBus.Error.InvalidArgs"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.member.toStdString());
        const QDBusMessage reply = RawCall(c, current.path(), props, k.member, k.args);
        EXPECT_EQ(reply.errorName(), k.error) << reply.errorMessage().toStdString();
    }
    // The refusal's text points the caller to calling ID() as a method.
    EXPECT_TRUE(RawCall(c, current.path(), props, "Get", {i1, QStringLiteral("ID")})
                    .errorMessage()
                    .contains(QLatin1String("call ID()")));
    EXPECT_TRUE(host.calls.empty());
}

// Every member answers through the bus with the out arguments of its row.
TEST_F(BusTest, EveryMemberAnswersWithItsOutArguments) {
    auto c = NewConnection();
    SpoolAuto legacy(c);
    SpoolAuto1 current(c);
    // Builds one sample per in-argument from the row's signature: 'x' gets raw 10000, 'i' 1, 'd'
    // 1.0, 'b' true, and any other type a string. It calls the member with no interface named and
    // checks that the reply's signature is exactly the row's out signature.
    const auto run = [&](SpoolAuto* a, SpoolAuto1* a1, std::span<const bus::Member> table) {
        for (const bus::Member& m : table) {
            SCOPED_TRACE(std::string(m.name));
            QList<QVariant> args;
            for (char t : bus::Signature(m.in)) {
                if (t == 'x') args << QVariant::fromValue<qlonglong>(10000);
                else if (t == 'i') args << 1;
                else if (t == 'd') args << 1.0;
                else if (t == 'b') args << true;
                else args << QStringLiteral("text");
            }
            const QString member = QString::fromUtf8(m.name.data(), m.name.size());
            // A modal member answers once its dialog closes: it closes as soon as it is open.
            QTimer closer;
            QObject::connect(&closer, &QTimer::timeout, [&] {
                if (host.regDialogDone) host.CloseRegDialog(3);
            });
            if (m.flags & bus::kModal) closer.start(10);
            const QDBusMessage reply = a ? RawCall(c, a->path(), {}, member, args) : RawCall(c, a1->path(), {}, member, args);
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
            EXPECT_EQ(reply.signature().toStdString(), bus::Signature(m.out));
        }
    };
    run(&legacy, nullptr, bus::kSpoolAutoMembers);
    run(nullptr, &current, bus::kSpoolAuto1Members);
    // A loose lower bound: more than 20 of the calls made across both tables reached the host.
    EXPECT_TRUE(host.calls.size() > 20u);
}

// A value of each argument type, for the client and as spoolctl takes it.
template <char Type>
auto Sample() {
    if constexpr (Type == 'x') return Currency::Parse("1.5");
    else if constexpr (Type == 'i') return std::int32_t{1};
    else if constexpr (Type == 'd') return 2.0;
    else if constexpr (Type == 's') return std::string("text");
    else return true;
}
QString SampleText(char type) {
    switch (type) {
        case 'x': return QStringLiteral("1.5");
        case 'i': return QStringLiteral("1");
        case 'd': return QStringLiteral("2");
        case 's': return QStringLiteral("text");
        default: return QStringLiteral("true");
    }
}

// The name of row I of Table as a template argument of Call.
template <const auto& Table, std::size_t I, class = std::make_index_sequence<Table[I].name.size()>>
struct RowName;
template <const auto& Table, std::size_t I, std::size_t... K>
struct RowName<Table, I, std::index_sequence<K...>> {
    static constexpr char text[] = {Table[I].name[K]..., 0};
};

// Row I through the client library, with a sample of each argument.
template <const auto& Table, std::size_t I, class Object, std::size_t... K>
void CallRow(Object& object, std::index_sequence<K...>) {
    // One sample per in-argument K, typed by that argument's type character, is collected in a
    // tuple and then spread into Call. The call's result is discarded; only its effect on the host
    // is compared.
    auto args = std::tuple{Sample<bus::ArgAt(Table[I].in, K).type>()...};
    std::apply([&](auto&... a) { object.template Call<RowName<Table, I>::text>(a...); }, args);
}

// spoolctl's commands as its help lists them, in table order: each command's name and
// its options, in the order of the member's arguments.
std::vector<QStringList> SpoolctlCommands(const QString& help, const QString& section) {
    std::vector<QStringList> out;
    bool in = false;
    for (const QString& line : help.split('\n')) {
        if (!line.startsWith(' ')) {
            in = line.startsWith(section);
            continue;
        }
        if (!in) continue;
        QStringList command{line.trimmed().section(' ', 0, 0)};
        for (const QString& word : line.split(' ', Qt::SkipEmptyParts))
            if (word.startsWith(QLatin1String("--"))) command << word;
        out.push_back(command);
    }
    return out;
}

// Every row, called once through the client library and once through spoolctl (by
// the command and options its help shows) with the same values, makes the same calls
// on the main window and leaves the receipt alike.
TEST_F(BusTest, EveryRowIsCalledAlikeByTheClientLibraryAndSpoolctl) {
    auto c = NewConnection();
    SpoolAuto legacy(c);
    SpoolAuto1 current(c);
    // The help is read once, and commands[Row] is matched with table row Row. This relies on the
    // help listing commands in table order, and the size check below catches a missing or extra
    // line.
    const QString help = Spoolctl({"help"}).out;
    // The sign-on dialog closes as soon as it is open.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (host.regDialogDone) host.CloseRegDialog(3);
    });
    // The closer runs for the whole test, so GetRegDialog completes on both the client path and
    // the spoolctl path.
    closer.start(10);
    const auto each = [&]<const auto& Table, class Object>(Object& object, const QString& section, bool legacyObject) {
        const std::vector<QStringList> commands = SpoolctlCommands(help, section);
        ASSERT_EQ(commands.size(), std::size(Table)) << help.toStdString();
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            const auto one = [&]<std::size_t Row>(std::integral_constant<std::size_t, Row>) {
                const bus::Member& m = Table[Row];
                SCOPED_TRACE(std::string(m.name));
                // Both runs of a row start from the same host state: no calls recorded, next
                // result 7, and a receipt open, so members that need an open receipt proceed the
                // same way on both paths.
                const auto reset = [&] {
                    host.calls.clear();
                    host.nextResult = 7;
                    host.checkOpen = true;
                };
                reset();
                try {
                    CallRow<Table, Row>(object, std::make_index_sequence<bus::ArgCount(Table[Row].in)>{});
                } catch (const SpoolError& e) {
                    ADD_FAILURE() << e.what();
                }
                const std::vector<std::string> byClient = host.calls;
                const bool openByClient = host.checkOpen;

                reset();
                const QStringList& command = commands[Row];
                // One option per in-argument, in argument order; options are then paired
                // positionally with that argument's sample text.
                ASSERT_EQ(static_cast<std::size_t>(command.size()), bus::ArgCount(m.in) + 1) << command.join(' ').toStdString();
                QStringList args;
                if (legacyObject) args << QStringLiteral("--spoolauto");
                args << command[0];
                for (std::size_t k = 0; k < bus::ArgCount(m.in); ++k)
                    args << command[static_cast<int>(k) + 1] << SampleText(bus::ArgAt(m.in, k).type);
                const CtlRun r = Spoolctl(args);
                // An item that the host does not have answers -1, a refusal.
                const int code = r.out.endsWith(QLatin1String("Value=-1\n")) ? 1 : 0;
                EXPECT_EQ(r.code, code) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
                // The call records and the receipt state after the spoolctl run must equal those
                // left by the client run.
                EXPECT_EQ(host.calls, byClient);
                EXPECT_EQ(host.checkOpen, openByClient);
            };
            (one(std::integral_constant<std::size_t, I>{}), ...);
        }(std::make_index_sequence<std::size(Table)>{});
    };
    each.template operator()<bus::kSpoolAutoMembers>(legacy, QStringLiteral("SpoolAuto commands"), true);
    each.template operator()<bus::kSpoolAuto1Members>(current, QStringLiteral("SpoolAuto1 commands"), false);
}

TEST_F(BusTest, ArgumentsReachTheDriverExactlyAndInOutParametersComeBack) {
    auto c = NewConnection();
    SpoolAuto1 client(c);
    host.nextResult = 41;
    // The host answers 41 for the first command and 42 for the second. Its recorded call shows the
    // currency 5.0001 kept to four places and 6 written without decimals.
    EXPECT_EQ(client.Call<"AddPayArt">(2.5, Currency::Parse("5.0001"), Currency::Parse("6"), 5), 41);
    // Negative sums and non-ASCII text in a name reach the host unchanged.
    EXPECT_EQ(client.Call<"AddPayDep">("Хлеб «ржаной»", 1, Currency::Parse("-1.5"), Currency::Parse("-1.5"), 2), 42);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"AddPayArt(2.5,5.0001,6,5)", "AddPayDep(Хлеб «ржаной»,1,-1.5,-1.5,2)"}));
    EXPECT_TRUE(host.checkOpen);

    auto* art = static_cast<TCashArtProperties*>(host.setup.ArtList.CreateItem(5));
    art->Description = "Молоко";
    art->NDep = 2;
    art->Price = Currency::Parse("12.34");
    std::string description = "in";
    std::int32_t nDep = 0, nTax = 9;
    Currency price;
    // The in/out arguments come back filled from article 5: the description "in" is replaced by
    // the article's, and nTax, sent as 9, comes back as the article's 0.
    EXPECT_EQ(client.Call<"GetArtParams">(5, description, nDep, nTax, price), 0);
    EXPECT_EQ(description, "Молоко");
    EXPECT_EQ(price, Currency::Parse("12.34"));
    EXPECT_EQ(nTax, 0);
    std::string info;
    // With the receipt opened above, CanExit refuses and fills info with the unfinished-receipt
    // text.
    EXPECT_FALSE(client.Call<"CanExit">(info));
    EXPECT_EQ(info, "Имеется незавершенный чек");
}

TEST_F(BusTest, BadCallsGetErrorsAndChangeNothing) {
    auto c = NewConnection();
    auto other = NewConnection();
    SpoolAuto1 client(c);
    SpoolAuto1 mine(other);
    const QString path = client.path();
    const QString i1 = QLatin1String(bus::kSpoolAuto1Interface);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        QDBusConnection conn;
        QString path;
        QString member;
        QList<QVariant> args;
        QString error;
    };
    // An HRESULT failure is reported as an error named by the prefix plus the code in eight hex
    // digits. 80070057 is E_INVALIDARG.
    const QString hresultInvalidArg = QLatin1String(bus::kErrorPrefix) + QStringLiteral("80070057");
    // Wrong argument types or counts are caught by signature as InvalidArgs. NaN or infinite
    // counts and pay type 7 pass the signature but are refused by the server with E_INVALIDARG. A
    // second client may neither call nor release the first client's object: AccessDenied.
    const Case cases[] = {
        {"wrong types", c, path, "AddPayArt", {1, 1, 1, 1}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"too few", c, path, "AddPayArt", {1.0, Cy("1")}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"too many", c, path, "UnRegOp", {1}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"NaN count", c, path, "AddPayArt", {nan, Cy("1"), Cy("1"), 1}, hresultInvalidArg},
        {"infinite count", c, path, "AddPayDep", {QString(), HUGE_VAL, Cy("1"), Cy("1"), 1}, hresultInvalidArg},
        {"pay type", c, path, "CloseCheck", {Cy("1"), 7}, hresultInvalidArg},
        {"unknown member", c, path, "Explode", {}, "org.freedesktop.DBus.Error.UnknownMethod"},
        {"unknown path", c, path + "9", "UnRegOp", {}, "org.freedesktop.DBus.Error.UnknownObject"},
        {"another client's object", other, path, "AddPayArt", {1.0, Cy("1"), Cy("1"), 1},
         "org.freedesktop.DBus.Error.AccessDenied"},
        {"release of another's", other, QLatin1String(bus::kFactoryPath), "Release",
         {QVariant::fromValue(QDBusObjectPath(path))}, "org.freedesktop.DBus.Error.AccessDenied"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString interface = k.path == QLatin1String(bus::kFactoryPath) ? QLatin1String(bus::kFactoryInterface) : i1;
        const QDBusMessage reply = RawCall(k.conn, k.path, interface, k.member, k.args);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), k.error) << reply.errorMessage().toStdString();
    }
    // No refused call reached the host, and both clients are still registered.
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.clients.size(), 2u);

    // A text of any characters, up to its bound, goes through unharmed.
    const std::string big = std::string(1000, 'x') + "\x01\t\r\n Ж € 😀";
    EXPECT_EQ(client.Call<"AddInfo">(big), 1);
    EXPECT_EQ(host.calls.back(), "AddInfo(" + big + ")");

    // A failing member: the HRESULT in the error's name, its text in the message.
    host.controlEnabledFails = true;
    try {
        client.Call<"ControlEnabled">(true);
        ADD_FAILURE() << "no error";
    } catch (const SpoolError& e) {
        EXPECT_EQ(e.hresult(), 0x80004005u);
        EXPECT_EQ(e.message(), QStringLiteral("HRESULT 0x80004005: menu gone"));
    }

    // After release the object is gone for good.
    client.release();
    // Once released, the object's path is unknown and the host has one client left.
    EXPECT_EQ(RawCall(c, path, i1, "UnRegOp").errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));
    EXPECT_EQ(host.clients.size(), 1u);
}

// A text is refused beyond what the register can use: a printed one beyond 50 lines of
// the register's line width, any other beyond 255 characters (characters, not bytes).
TEST_F(BusTest, TextsLongerThanTheRegisterUsesAreRefusedBeforeAnythingIsDone) {
    auto c = NewConnection();
    SpoolAuto1 client(c);
    SpoolAuto legacy(c);
    // A printed text may hold 50 lines of NameLength characters: 50 × 12 = 600 characters.
    host.constraints.NameLength = 12;  // a printed text: at most 600 characters
    // 599 Cyrillic letters and one emoji make 600 characters but 601 UTF-16 units and more UTF-8
    // bytes. Its acceptance shows the bound counts characters.
    const QString ok600 = QString(599, QChar(u'Ж')) + QStringLiteral("😀");
    const QString long601 = ok600 + QStringLiteral("x");
    // Texts that are not printed are bounded at 255 characters: 255 ones pass and 256 are refused.
    const QString ok255(255, QChar(u'1')), long256(256, QChar(u'1'));
    // A 1 MiB text must be refused as too long like any other over-long text, by the bound and not
    // by the size of the message.
    const QString mib(1 << 20, QChar(u'x'));
    struct Case {
        QString path, member;
        QList<QVariant> args;
        bool refused;
    };
    const QString p1 = client.path(), p0 = legacy.path();
    // RegOp with both name and password at 255 characters passes, while a 256-character password
    // is refused. A SpoolAuto name (AddPayDepName) is held to the printed bound.
    const Case cases[] = {
        {p1, "AddInfo", {ok600}, false},
        {p1, "AddInfo", {long601}, true},
        {p1, "AddInfo", {mib}, true},
        {p1, "AddPayDep", {mib, 1.0, Cy("1"), Cy("1"), 1}, true},
        {p1, "AddCash", {Cy("1"), 0, long601}, true},
        {p1, "OpenCheck", {long601}, true},
        {p1, "RegOp", {1, ok255, ok255}, false},
        {p1, "RegOp", {1, QString(), long256}, true},
        {p1, "GetXReport", {long256}, true},
        {p1, "CanExit", {long256}, true},
        {p1, "SetArt", {1, 1, 1, Cy("1"), long256, false}, true},
        {p0, "Ident", {mib}, true},
        {p0, "AddPayDepName", {long601, Cy("1"), Cy("1"), 1}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.member.toStdString() + " " + std::to_string(k.args.size()));
        // A refusal must come before any host call: the count of recorded calls may not grow.
        const std::size_t before = host.calls.size();
        const QDBusMessage reply = RawCall(c, k.path, {}, k.member, k.args);
        if (!k.refused) {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
            continue;
        }
        EXPECT_EQ(reply.errorName(), QLatin1String(bus::kErrorPrefix) + QStringLiteral("80070057"));
        EXPECT_TRUE(reply.errorMessage().contains(QStringLiteral("текст длиннее"))) << reply.errorMessage().toStdString();
        EXPECT_EQ(host.calls.size(), before);
    }
    // The refusal text reports the length, the limit and how the limit was derived: 601 against
    // 600, from 50 lines of 12.
    EXPECT_TRUE(RawCall(c, p1, {}, "AddInfo", {long601}).errorMessage().contains(QStringLiteral("(длина 601, допустимо 600: 50 строк по 12 символов)")));
    // No accepted call opened a receipt in the host, and no refused one did either.
    EXPECT_FALSE(host.checkOpen);
}

TEST_F(BusTest, TwoClientsReceiveEveryResultInOrder) {
    // relayResults makes the host send each command's result as an event, so both clients hear
    // results of commands the other made.
    host.relayResults = true;
    std::vector<std::pair<int, int>> seenA, seenB, expected;
    auto c1 = NewConnection(), c2 = NewConnection();
    SpoolAuto1 a(c1), b(c2);
    a.Advise([&](std::int32_t id, std::int32_t r) { seenA.emplace_back(id, r); });
    b.Advise([&](std::int32_t id, std::int32_t r) { seenB.emplace_back(id, r); });
    for (int i = 0; i < 5; ++i) {
        expected.emplace_back(a.Call<"AddPayArt">(1, Currency::Parse("1"), Currency::Parse("1"), 1), 0);
        expected.emplace_back(b.Call<"AddInfo">("line"), 0);
    }
    ASSERT_TRUE(WaitFor([&] { return seenA.size() >= expected.size() && seenB.size() >= expected.size(); }));
    // A result for id 99, which no call returned, must still reach both clients in order after the
    // others.
    host.Relay(99, -1);
    expected.emplace_back(99, -1);
    ASSERT_TRUE(WaitFor([&] { return seenA.size() >= expected.size() && seenB.size() >= expected.size(); }));
    // A final pass of the event loop lets any duplicate or late event arrive before the exact
    // comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(seenA, expected);
    EXPECT_EQ(seenB, expected);
}

TEST_F(BusTest, ClientThatLeavesIsReleasedAndTheLastSpoolAuto1ClosesTheSpooler) {
    auto keep = NewConnection();
    SpoolAuto1 survivor(keep);
    QString name;
    {
        // Objects the client never releases: its leaving the bus does it.
        auto c = NewConnection();
        name = c.name();
        // The objects are created through the factory directly and never released, so only the
        // server's watch on the client leaving the bus can free them.
        for (const char* create : {"CreateSpoolAuto", "CreateSpoolAuto1"})
            RawCall(c, QLatin1String(bus::kFactoryPath), QLatin1String(bus::kFactoryInterface), QLatin1String(create));
        // Three objects: the survivor and the two just made.
        EXPECT_EQ(server->ObjectCount(), 3u);
    }
    QDBusConnection::disconnectFromBus(name);
    ASSERT_TRUE(WaitFor([&] { return server->ObjectCount() == 1; }));
    EXPECT_EQ(host.clients.size(), 1u);
    // Objects freed because their client left do not ask the spooler to close while another
    // SpoolAuto1 remains.
    EXPECT_EQ(host.closeRequests, 0);

    // A SpoolAuto neither keeps the spooler alive nor closes it.
    auto c = NewConnection();
    auto legacy = std::make_unique<SpoolAuto>(c);
    // Releasing the last SpoolAuto1 asks once for the spooler to close. The SpoolAuto still held
    // neither prevents that request nor adds one when it goes.
    survivor.release();
    EXPECT_EQ(host.closeRequests, 1);
    legacy.reset();
    EXPECT_EQ(host.closeRequests, 1);
}

TEST_F(BusTest, KilledClientIsReleasedAndTheOtherKeepsWorking) {
    host.relayResults = true;
    std::vector<int> seen;
    auto c = NewConnection();
    SpoolAuto1 survivor(c);
    survivor.Advise([&](std::int32_t id, std::int32_t) { seen.push_back(id); });
    QProcess monitor;
    // spoolctl monitor holds an object of its own, so the host sees a second client once it is
    // running.
    monitor.start(QStringLiteral(SPOOLCTL), {QStringLiteral("monitor")});
    ASSERT_TRUE(WaitFor([&] { return host.clients.size() == 2; }, 10000));
    ::kill(static_cast<pid_t>(monitor.processId()), SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return host.clients.size() == 1; }, 10000));
    monitor.waitForFinished();
    EXPECT_EQ(host.closeRequests, 0);
    const int id = survivor.Call<"AddPayArt">(1, Currency::Parse("3"), Currency::Parse("3"), 2);
    EXPECT_GT(id, 0);
    EXPECT_TRUE(WaitFor([&] { return seen == std::vector<int>{id}; }));
}

// A client that leaves the bus with its receipt open: the next client's sales and
// texts are refused with the unfinished-receipt text, never added to that receipt, until
// a close; a client that releases its object first hands the receipt on (a
// point-of-sale program may make an object per operation).
TEST_F(BusTest, AReceiptLeftOpenByAClientThatLeftIsNeverJoined) {
    auto keep = NewConnection();
    SpoolAuto1 next(keep);
    const QString unfinished = QStringLiteral("Имеется незавершенный чек");
    // The first pass leaves with the receipt open; the second releases its object first. The order
    // matters: the first pass closes the receipt at its end, so the second starts with none open.
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "released first" : "left the bus");
        QString name;
        {
            auto c = NewConnection();
            name = c.name();
            // An object of its own that it sells on; it then releases it or just goes.
            const QString path = RawCall(c, QLatin1String(bus::kFactoryPath), QLatin1String(bus::kFactoryInterface),
                                         QStringLiteral("CreateSpoolAuto1"))
                                     .arguments()
                                     .value(0)
                                     .value<QDBusObjectPath>()
                                     .path();
            ASSERT_GT(RawCall(c, path, {}, "AddPayArt", {1.0, Cy("6"), Cy("6"), 5}).arguments().value(0).toInt(), 0);
            ASSERT_TRUE(host.checkOpen);
            if (released)
                RawCall(c, QLatin1String(bus::kFactoryPath), QLatin1String(bus::kFactoryInterface),
                        QStringLiteral("Release"), {QVariant::fromValue(QDBusObjectPath(path))});
        }
        QDBusConnection::disconnectFromBus(name);
        ASSERT_TRUE(WaitFor([&] { return server->ObjectCount() == 1; }));
        ASSERT_TRUE(host.checkOpen);
        const std::size_t before = host.calls.size();
        if (released) {
            // After a release the next client's sale joins the open receipt and reaches the host;
            // the close then ends that receipt for the next pass.
            EXPECT_GT(next.Call<"AddPayArt">(1, Currency::Parse("2"), Currency::Parse("2"), 3), 0);
            EXPECT_EQ(host.calls.size(), before + 1);
            EXPECT_GT(next.Call<"CloseCheck">(Currency::Parse("10"), 0), 0);
            continue;
        }
        // After a client left without releasing, each of these is refused with the
        // unfinished-receipt text, and none reaches the host.
        const std::function<void()> joins[] = {
            [&] { next.Call<"AddPayArt">(1, Currency::Parse("2"), Currency::Parse("2"), 3); },
            [&] { next.Call<"AddPayDep">("Хлеб", 1, Currency::Parse("2"), Currency::Parse("2"), 1); },
            [&] { next.Call<"DelPayArt">(Currency::Parse("6"), Currency::Parse("6"), 5); },
            [&] { next.Call<"AddInfo">("строка"); },
        };
        for (const auto& join : joins) {
            try {
                join();
                ADD_FAILURE() << "joined the receipt";
            } catch (const SpoolError& e) {
                EXPECT_TRUE(e.message().contains(unfinished)) << e.what();
            }
        }
        EXPECT_EQ(host.calls.size(), before);
        std::string info;
        EXPECT_FALSE(next.Call<"CanExit">(info));
        EXPECT_EQ(info, unfinished.toStdString());
        // The cashier closes it (or signs off, which closes it first); then sales go on.
        EXPECT_GT(next.Call<"CloseCheck">(Currency::Parse("10"), 0), 0);
        EXPECT_FALSE(host.checkOpen);
        EXPECT_GT(next.Call<"AddPayArt">(1, Currency::Parse("2"), Currency::Parse("2"), 3), 0);
        EXPECT_TRUE(host.checkOpen);
        // The receipt is closed so the next pass starts with none open.
        next.Call<"CloseCheck">(Currency(), 0);
    }
}

TEST_F(BusTest, ModalSignOnAnswersWhenTheDialogClosesWhileOthersAreServed) {
    host.relayResults = true;
    std::vector<int> seen;
    auto c1 = NewConnection(), c2 = NewConnection();
    SpoolAuto1 waiting(c1), other(c2);
    other.Advise([&](std::int32_t id, std::int32_t) { seen.push_back(id); });
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(bus::kServiceName), waiting.path(),
                                                       QLatin1String(bus::kSpoolAuto1Interface), "GetRegDialog");
    // The sign-on call is made asynchronously with the longest time-out, so it stays pending while
    // the dialog is open instead of failing after the default wait.
    QDBusPendingCall pending = c1.asyncCall(call, std::numeric_limits<int>::max());
    ASSERT_TRUE(WaitFor([&] { return static_cast<bool>(host.regDialogDone); }));
    // While the modal call waits, another client's sale is served and its result relayed.
    const int id = other.Call<"AddPayArt">(1, Currency::Parse("1"), Currency::Parse("1"), 1);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], id);
    EXPECT_FALSE(pending.isFinished());
    // The pending call is answered only when the dialog closes, and its value is the dialog's
    // result, 17.
    host.CloseRegDialog(17);
    ASSERT_TRUE(WaitFor([&] { return pending.isFinished(); }));
    EXPECT_EQ(pending.reply().arguments().value(0).toInt(), 17);
}

class WindowMessages : public QObject {
    Q_OBJECT
public:
    std::vector<std::vector<int>> seen;
public Q_SLOTS:
    // Records each WindowMessage signal as {handle, msg, wParam, lParam}.
    void onMessage(int handle, uint msg, int wParam, int lParam) {
        seen.push_back({handle, static_cast<int>(msg), wParam, lParam});
    }
};

TEST_F(BusTest, OnlyTheLastPreparedWindowIsToldAtClose) {
    auto c1 = NewConnection(), c2 = NewConnection();
    WindowMessages w1, w2;
    // Each connection listens for the factory's WindowMessage signal through its own QObject, so
    // the test can see which client was told.
    for (auto [c, w] : {std::pair{&c1, &w1}, std::pair{&c2, &w2}})
        ASSERT_TRUE(c->connect(QLatin1String(bus::kServiceName), QLatin1String(bus::kFactoryPath),
                               QLatin1String(bus::kFactoryInterface), "WindowMessage", w,
                               SLOT(onMessage(int, uint, int, int))));
    SpoolAuto first(c1), second(c2);
    first.Call<"Prepare">(5, 42);
    second.Call<"Prepare">(7, 43);
    // Only the last Prepare counts. Its handle 7 and aID 43 come back as the first and third
    // values of a single message, and the first client hears nothing.
    server->SendPrepareMessage();
    ASSERT_TRUE(WaitFor([&] { return !w2.seen.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(w2.seen, (std::vector<std::vector<int>>{{7, 1029, 43, 0}}));
    EXPECT_TRUE(w1.seen.empty());
    // A handle of 0 asks for nothing.
    second.Call<"Prepare">(0, 44);
    server->SendPrepareMessage();
    QCoreApplication::processEvents();
    EXPECT_EQ(w2.seen.size(), 1u);
}

TEST_F(BusTest, SpoolctlSellsWaitsForTheResultAndExitsWithClearCodes) {
    host.relayResults = true;
    auto keep = NewConnection();
    SpoolAuto1 holder(keep);  // the spooler's other client
    host.nextResult = 12;
    // With --wait, spoolctl prints the command id, then "result <id> <result>" once the relayed
    // result arrives. The one --sum is used for both the sum without NDS and the sum.
    CtlRun r = Spoolctl({"sale-art", "--count", "1", "--sum", "6.00", "--art", "5", "--wait"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("12\nresult 12 0\n"));
    EXPECT_EQ(host.calls.back(), "AddPayArt(1,6,6,5)");

    // An article that is not there: -1, a refusal.
    r = Spoolctl({"get-art-params", "--n", "3"});
    EXPECT_EQ(r.code, 1);
    // A missing article prints every out value at its default with Value=-1 and exits 1.
    EXPECT_EQ(r.out, QStringLiteral("Description=\nNDep=0\nNTax=0\nPrice=0\nValue=-1\n"));

    // Exit 2 marks usage errors: malformed numbers (a grouping comma, an exponent, hex, nan), a
    // missing option, an unknown option, an unknown pay-type name or a number beyond 0 to 2, and
    // an unknown command. A refusal by the host exits 1, and a pay type given by name exits 0.
    const std::pair<QStringList, int> codes[] = {
        {{"sale-art", "--sum", "6,00.1", "--art", "5"}, 2},
        {{"sale-art", "--sum", "6"}, 2},
        {{"sale-art", "--sum", "6", "--art", "5", "--colour", "red"}, 2},
        {{"sale-art", "--count", "nan", "--sum", "6", "--art", "5"}, 2},
        {{"sale-art", "--sum", "1e3", "--art", "5"}, 2},
        {{"sale-art", "--sum", "0x10", "--art", "5"}, 2},
        {{"sale-art", "--count", "1e3", "--sum", "6", "--art", "5"}, 2},
        {{"close", "--pay-type", "visa", "--sum", "0"}, 2},
        {{"close", "--pay-type", "3", "--sum", "0"}, 2},
        {{"fly"}, 2},
        // N names the item asked for: it is no in/out parameter and has no default.
        {{"get-art-params"}, 2},
        {{"get-tax-params"}, 2},
        {{"get-dep-params"}, 2},
        {{"close", "--pay-type", "credit", "--sum", "0"}, 0},
        {{"cancel-art", "--sum", "1", "--art", "1"}, 1},  // no open receipt: -1
    };
    for (const auto& [args, code] : codes) {
        r = Spoolctl(args);
        EXPECT_EQ(r.code, code) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
    }
    r = Spoolctl({"close", "--pay-type", "visa", "--sum", "0"});
    EXPECT_TRUE(r.err.contains(QLatin1String("--pay-type: cash, check, credit or 0 to 2, not visa"))) << r.err.toStdString();
    host.controlEnabledFails = true;
    r = Spoolctl({"control-enabled", "--value", "false"});
    // A failing HRESULT exits 4 with its text on standard error.
    EXPECT_EQ(r.code, 4);
    EXPECT_TRUE(r.err.contains(QLatin1String("HRESULT 0x80004005: menu gone")));
}

// The CPU time (user and system) that a process has used so far, in ms.
long long CpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    // After "pid (comm) ": state is field 3, utime and stime are fields 14 and 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    // Clock ticks are converted to ms. For example, 250 ticks at 100 ticks per second gives 250 ×
    // 1000 / 100 = 2500 ms. -1 is returned when the file cannot be read or is too short.
    return (fields[11].toLongLong() + fields[12].toLongLong()) * 1000 / ::sysconf(_SC_CLK_TCK);
}

TEST_F(BusTest, SpoolctlWaitsForItsResultWithoutBurningCpu) {
    auto keep = NewConnection();
    SpoolAuto1 holder(keep);
    // Results are relayed only by explicit Host Relay calls here, so both processes stay waiting
    // until the test sends them.
    host.nextResult = 21;  // no result is relayed until the test sends it
    QProcess ctl, monitor;
    ctl.start(QStringLiteral(SPOOLCTL), {"sale-art", "--sum", "6.00", "--art", "5", "--wait", "--timeout", "600"});
    monitor.start(QStringLiteral(SPOOLCTL), {"monitor"});
    // Both processes have printed their first line: the command's id and the monitor's banner.
    ASSERT_TRUE(WaitFor([&] { return ctl.canReadLine() && monitor.canReadLine(); }, 20000));
    EXPECT_EQ(ctl.readLine(), QByteArray("21\n"));
    EXPECT_TRUE(monitor.readLine().startsWith("monitoring "));
    // While they wait they sleep: over a window of some seconds their CPU time hardly
    // grows (a polling wait takes a whole core).
    const long long before = CpuMs(ctl.processId()), monitorBefore = CpuMs(monitor.processId());
    QElapsedTimer window;
    window.start();
    // A condition that is never true runs this process's event loop for 3 s, serving both waiting
    // processes meanwhile.
    WaitFor([] { return false; }, 3000);
    const long long used = CpuMs(ctl.processId()) - before;
    const long long monitorUsed = CpuMs(monitor.processId()) - monitorBefore;
    ASSERT_GE(before, 0);
    ASSERT_GE(monitorBefore, 0);
    // Each waiting process may use less than a tenth of the window in CPU: under 300 ms in a 3000
    // ms window.
    EXPECT_LT(used, window.elapsed() / 10) << used << " ms of CPU in " << window.elapsed() << " ms";
    EXPECT_LT(monitorUsed, window.elapsed() / 10) << monitorUsed << " ms of CPU in " << window.elapsed() << " ms";
    monitor.kill();
    monitor.waitForFinished();
    // The result ends the wait at once.
    host.Relay(20, 0);  // another command's
    host.Relay(21, -1);
    ASSERT_TRUE(WaitFor([&] { return ctl.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(ctl.exitCode(), 1);
    EXPECT_EQ(ctl.readAll(), QByteArray("result 21 -1\n"));
}

TEST_F(BusTest, SpoolctlWaitEndsWithoutAResultToWaitFor) {
    auto keep = NewConnection();
    SpoolAuto1 holder(keep);
    struct Case {
        QStringList args;
        std::int32_t answer;
        int code;
        const char* err;
    };
    // An answer of 0 means nothing was queued, so --wait ends at once with exit 0. An answer of -1
    // is a refusal, so --wait ends with exit 1. A real id whose result never comes ends after
    // --timeout with exit 5. The answer line is printed in every case.
    const Case cases[] = {
        // 0: nothing was queued, no result will come.
        {{"add-info", "--text", "Спасибо", "--wait", "--timeout", "300"}, 0, 0, ""},
        {{"get-x-report", "--items", "0;", "--wait", "--timeout", "300"}, 0, 0, ""},
        {{"add-info", "--text", "x", "--wait"}, -1, 1, ""},
        // A command whose result never comes, within the time-out.
        {{"sale-art", "--sum", "1", "--art", "1", "--wait", "--timeout", "1"}, 30, 5, "no result for command 30 within 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        host.nextResult = c.answer;
        const CtlRun r = Spoolctl(c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_EQ(r.out, QString::number(c.answer) + "\n");
        EXPECT_TRUE(r.err.contains(QLatin1String(c.err))) << r.err.toStdString();
    }
}

// The spooler's own server over its core (on a driver that holds its commands as the
// serial drivers do), closing with three sales queued: a call that arrives meanwhile is
// refused at the call and told; the sale under way ends as the driver ends it, the
// others refused, and every result reaches the client before the spooler leaves the bus.
TEST(SpoolerClosing, RefusesNewCallsAndRelaysEveryResultBeforeLeavingTheBus) {
    ::tolver::testing::TCoreRig rig;
    rig.Start();
    TSpoolerAutomation automation(rig.core);
    // The server must be able to claim its bus name; a name already held elsewhere would leave the
    // test talking to another server.
    ASSERT_FALSE(automation.NameTaken());
    auto c = NewConnection();
    // The watcher records {0, 0} when the service name goes, so the end of heard shows whether
    // every result came before the spooler left the bus.
    QDBusServiceWatcher watcher(QLatin1String(bus::kServiceName), c, QDBusServiceWatcher::WatchForUnregistration);
    std::vector<std::pair<int, int>> heard;  // the results, then {0, 0} when the spooler left the bus
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, [&] { heard.emplace_back(0, 0); });
    SpoolAuto1 pos(c);
    pos.Advise([&](std::int32_t id, std::int32_t r) { heard.emplace_back(id, r); });
    // The driver keeps commands instead of finishing them, so the three sales stay queued in order
    // while closing starts.
    rig.driver->HoldsCommands = true;
    std::vector<int> sales;
    for (const char* sum : {"4.50", "1.25", "2.75"})
        sales.push_back(pos.Call<"AddPayArt">(2, Currency::Parse(sum), Currency::Parse(sum), 5));
    ASSERT_EQ(rig.driver->Held, (std::deque<std::int32_t>(sales.begin(), sales.end())));

    std::vector<std::string> told;
    // The spooler's message log is captured to check the refusal text, and the previous log is
    // restored afterwards.
    const TSpoolerMessageLog previous = SetSpoolerMessageLog([&](const std::string& l) { told.push_back(l); });
    // CloseQuery refuses to quit with commands queued, but from then on new calls are refused.
    ASSERT_FALSE(rig.link.CloseQuery());
    // The sale arriving during closing is answered -1 and logged with its arguments, and it never
    // reaches the driver, which still has only three AddPayArt calls.
    EXPECT_EQ(pos.Call<"AddPayArt">(2, Currency::Parse("3.00"), Currency::Parse("3.00"), 5), -1);
    EXPECT_EQ(told.back(), "Отказ: AddPayArt(2, 3, 3, 5): спулер завершает работу: новые команды не принимаются");
    EXPECT_EQ(rig.driver->CallsOf("AddPayArt").size(), 3u);
    SetSpoolerMessageLog(previous);

    // The driver ends the sale under way, and one tick lets the link refuse the rest. After that
    // the link may quit.
    rig.driver->Finish();
    rig.Ticks1(1);
    ASSERT_TRUE(rig.link.CanQuit());
    automation.Close();
    ASSERT_TRUE(WaitFor([&] { return !heard.empty() && heard.back() == std::pair{0, 0}; }));
    QCoreApplication::processEvents();
    std::map<int, std::vector<int>> results;
    // Every entry but the final {0, 0} is grouped by command id. The sale under way got 0, the two
    // others -1, each exactly once, and the spooler left the bus once.
    for (std::size_t i = 0; i + 1 < heard.size(); ++i) results[heard[i].first].push_back(heard[i].second);
    EXPECT_EQ(results[sales[0]], std::vector<int>{0});
    EXPECT_EQ(results[sales[1]], std::vector<int>{-1});
    EXPECT_EQ(results[sales[2]], std::vector<int>{-1});
    EXPECT_EQ(std::count(heard.begin(), heard.end(), std::pair{0, 0}), 1);
}

TEST(SpoolctlWithoutSpooler, SaysSoAndExitsThree) {
    // No fixture here, so no server holds the name and spoolctl exits 3 with its explanation.
    CtlRun r = Spoolctl({"id"});
    EXPECT_EQ(r.code, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("no spooler runs"))) << r.err.toStdString();
}

// The real Spooler, installed by its registration switch, started by the bus on a
// client's first call and ending when that client's SpoolAuto1 goes.
TEST(Activation, RegServerInstallsTheFileThatStartsTheSpoolerOnAClientCall) {
    TempRegistry registry;  // a spooler without a driver, with a store of its own
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_DATA_HOME points both the registration switch and the private bus daemon at one folder.
    // The daemon reads activation files from dbus-1/services under it.
    env.insert("XDG_DATA_HOME", data.path());
    env.insert("XDG_RUNTIME_DIR", data.path());
    env.insert("TOLVER_STATE_DIR", data.path() + "/state");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const auto runSpooler = [&](const QString& flag) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(SPOOLER), {flag});
        p.waitForFinished(30000);
        return p.exitCode();
    };
    const QString file = data.path() + QStringLiteral("/dbus-1/services/org.tolver.Spooler.service");
    // /RegServer writes the activation file and exits 0.
    ASSERT_EQ(runSpooler("/RegServer"), 0);
    ASSERT_TRUE(QFile::exists(file));

    // A bus of its own, which reads its activation files from that folder.
    QProcess daemon;
    daemon.setProcessEnvironment(env);
    // A private session bus prints its address on its first line; the client connects there so
    // activation uses only the file just written.
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    pid_t spooler = 0;
    {
        auto c = QDBusConnection::connectToBus(address, QStringLiteral("activation"));
        ASSERT_TRUE(c.isConnected());
        EXPECT_FALSE(c.interface()->isServiceRegistered(QLatin1String(bus::kServiceName)).value());
        {
            // Creating the object is the first call to the service name, so the bus starts the
            // spooler from the activation file before answering.
            SpoolAuto1 client(c);  // the call starts the spooler
            EXPECT_TRUE(client.path().startsWith(QLatin1String(bus::kSpoolAuto1PathPrefix)));
            spooler = static_cast<pid_t>(c.interface()->servicePid(QLatin1String(bus::kServiceName)).value());
            ASSERT_GT(spooler, 0);
        }
        // Its last client gone, the spooler ends.
        EXPECT_TRUE(WaitFor([&] { return ::kill(spooler, 0) != 0; }, 20000));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("activation"));
    // A spooler still running is killed so it does not outlive the test.
    if (::kill(spooler, 0) == 0) ::kill(spooler, SIGKILL);
    daemon.terminate();
    daemon.waitForFinished();

    // The unregistration switch, in another letter case and prefix, removes the file again.
    EXPECT_EQ(runSpooler("--UNREGSERVER"), 0);
    EXPECT_FALSE(QFile::exists(file));
}

TEST(ServerSwitches, AcceptTheFormsUsersType) {
    struct Case {
        std::vector<std::string> args;
        bool reg, unreg, automation;
    };
    // Switches are accepted with /, - or -- or no prefix and in any letter case, and -embedding
    // counts as automation. Three dashes, an abbreviation such as /reg, or a Qt option such as
    // -platform set nothing.
    const Case cases[] = {
        {{"/regserver"}, true, false, false},     {{"-RegServer"}, true, false, false},
        {{"--REGSERVER"}, true, false, false},    {{"UNREGSERVER"}, false, true, false},
        {{"/Automation"}, false, false, true},    {{"-embedding"}, false, false, true},
        {{"-platform", "offscreen"}, false, false, false}, {{"---regserver", "/reg"}, false, false, false},
    };
    for (const Case& c : cases) {
        const ServerSwitches s = ParseServerSwitches(c.args);
        EXPECT_EQ(s.regServer, c.reg) << c.args[0];
        EXPECT_EQ(s.unregServer, c.unreg) << c.args[0];
        EXPECT_EQ(s.automation, c.automation) << c.args[0];
    }
    // The program path is quoted for the bus's shell-like reading.
    EXPECT_EQ(ActivationFileText("/opt/my tolver/it's/Spooler"),
              "[D-BUS Service]\nName=org.tolver.Spooler\nExec='/opt/my tolver/it'\\''s/Spooler' AUTOMATION\n");
}

}  // namespace
}  // namespace tolver::spooler

#include "bus_test.moc"

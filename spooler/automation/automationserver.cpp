/*
 * Serves the spooler's automation objects over D-Bus through one virtual object registered at the
 * factory path together with its sub-paths, so every call and introspection below that path
 * reaches HandleMessage or Introspect. Calls on the factory path create or release objects. Calls
 * on an object's own path pass owner, interface, member, signature, text-length and open-receipt
 * checks and then run through the member binding table. Calls on a folder path only answer
 * Properties or point to the factory. Each object is keyed by its path in objects_ and tagged with
 * its creator's unique bus name, and the service watcher releases all of an owner's objects when
 * that name leaves the bus.
 */
#include "spooler/automation/automationserver.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <exception>
#include <functional>

#include "platform/com/hresult.h"
#include "spooler/automation/automationbus.h"
#include "spooler/automation/memberbinding.h"
#include "spooler/automation/spoolauto.h"

namespace tolver::spooler {

namespace {

// Introspectable and Peer calls are left to Qt (HandleMessage returns false for them); Properties
// is answered here by HandleProperties.
const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kPeer = QStringLiteral("org.freedesktop.DBus.Peer");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// A member of an object by its name: its row and how to run it.
struct BoundCall {
    // The member's table row with its arguments and flags; null when the name is not bound, which
    // HandleObject answers as an unknown method.
    const bus::Member* row = nullptr;
    // Runs the member on its object with the call's arguments; the answer callback receives the
    // out values, either at once or after a modal dialog closes.
    std::function<void(const QList<QVariant>& args, const MemberAnswer& answer)> run;
};

// Looks the name up in T's binding table and captures the object and the binding by raw pointer,
// so the result is usable only while the object is still held in objects_; an unknown name gives
// an empty BoundCall.
template <class T>
BoundCall Bound(T* object, std::string_view name) {
    const MemberBinding<T>* b = FindBinding(T::Bindings(), name);
    if (!b) return {};
    return {b->row, [object, b](const QList<QVariant>& args, const MemberAnswer& answer) { b->invoke(*object, args, answer); }};
}

// The D-Bus error name is the prefix followed by the HRESULT as eight upper-case hex digits, e.g.
// E_INVALIDARG gives the suffix 80070057; the unsigned cast keeps a negative HRESULT from printing
// with a sign.
QDBusMessage HResultError(const QDBusMessage& message, HRESULT hr, const std::string& text) {
    const QString hex = QString::asprintf("%08X", static_cast<std::uint32_t>(hr));
    return message.createErrorReply(QLatin1String(bus::kErrorPrefix) + hex,
                                    QStringLiteral("HRESULT 0x") + hex + QStringLiteral(": ") + QString::fromStdString(text));
}

// Texts a client may pass. One that the register prints (a department name, a text
// line, the text of a cash movement or of a receipt's opening) may fill at most
// kPrintedLines lines of the register's line width; any other text (a password, a
// cashier's name, report items, an in/out parameter) kShortTextLimit characters, as
// much as the register takes of any. A longer text is refused before anything is
// done, so that no client can fill the queue for hours or hold the spooler.
constexpr std::size_t kPrintedLines = 50;
constexpr std::size_t kShortTextLimit = 255;
// Line width assumed when the driver reports NameLength 0 (no driver attached); printed texts then
// stop at 50 × 24 = 1200 characters.
constexpr std::size_t kLineWidthWithoutDriver = 24;

// Printed texts are in-arguments named Name, Text, Value or Info; one of those names that also
// appears among the out-arguments (an in/out parameter, OutIndex >= 0) falls under the short-text
// limit instead.
bool IsPrintedText(const bus::Member& m, std::string_view arg) {
    return (arg == "Name" || arg == "Text" || arg == "Value" || arg == "Info") && bus::OutIndex(m, arg) < 0;
}

// Characters (code points) of a text from the bus.
std::size_t CharCount(const QString& text) {
    // Counts UTF-16 units but skips low surrogates, so a character outside the Basic Multilingual
    // Plane, stored as a surrogate pair, counts once.
    std::size_t n = 0;
    for (const QChar c : text) n += c.isLowSurrogate() ? 0 : 1;
    return n;
}

// Refuses (E_INVALIDARG) a text argument of the call longer than its bound.
void CheckTextBounds(const bus::Member& m, const QList<QVariant>& args, const TCashDriverConstraints& limits) {
    // Only string ('s') in-arguments are checked; args.value gives an empty QVariant for an index
    // past the end, which counts as length 0.
    for (std::size_t i = 0; i < bus::ArgCount(m.in); ++i) {
        const bus::Arg arg = bus::ArgAt(m.in, i);
        if (arg.type != 's') continue;
        const std::string_view name = arg.name;
        const std::size_t length = CharCount(args.value(static_cast<int>(i)).toString());
        if (IsPrintedText(m, name)) {
            // With NameLength 40 a printed text may have 50 × 40 = 2000 characters; 2001 throws
            // E_INVALIDARG, which HandleObject turns into an error reply before the member runs.
            const std::size_t width =
                limits.NameLength > 0 ? static_cast<std::size_t>(limits.NameLength) : kLineWidthWithoutDriver;
            if (length > kPrintedLines * width)
                throw EOleError(std::string(name) + ": текст длиннее, чем печатает кассовый аппарат (длина " +
                                    std::to_string(length) + ", допустимо " + std::to_string(kPrintedLines * width) +
                                    ": " + std::to_string(kPrintedLines) + " строк по " + std::to_string(width) +
                                    " символов)",
                                E_INVALIDARG);
        } else if (length > kShortTextLimit) {
            // E.g. a 256-character password or cashier name is refused here.
            throw EOleError(std::string(name) + ": текст длиннее допустимого (длина " + std::to_string(length) +
                                ", допустимо " + std::to_string(kShortTextLimit) + ")",
                            E_INVALIDARG);
        }
    }
}

// <arg> elements of "type:Name" pairs.
QString ArgsXml(std::string_view args, const char* direction) {
    // Each argument becomes one arg element with its name, its one-letter D-Bus type and the given
    // direction; an empty list yields an empty string.
    QString xml;
    for (std::size_t i = 0; i < bus::ArgCount(args); ++i) {
        const bus::Arg arg = bus::ArgAt(args, i);
        xml += QStringLiteral("      <arg name=\"%1\" type=\"%2\" direction=\"%3\"/>\n")
                   .arg(QString::fromUtf8(arg.name.data(), arg.name.size()), QString(QChar::fromLatin1(arg.type)),
                        QLatin1String(direction));
    }
    return xml;
}

// The opening of an interface; madeBy names the factory member whose objects have it,
// for the description that a folder of objects gives.
QString InterfaceOpen(const char* name, const char* madeBy) {
    // The MadeBy annotation reads factory-interface.member; only folders pass madeBy, so an
    // object's own description carries no annotation.
    QString xml = QStringLiteral("  <interface name=\"%1\">\n").arg(QLatin1String(name));
    if (madeBy)
        xml += QStringLiteral("    <annotation name=\"org.tolver.Spooler.MadeBy\" value=\"%1.%2\"/>\n")
                   .arg(QLatin1String(bus::kFactoryInterface), QLatin1String(madeBy));
    return xml;
}

// Each member becomes a method annotated with its dispatch id, followed by its in-arguments and
// then its out-arguments.
QString InterfaceXml(const char* name, std::span<const bus::Member> members, const char* madeBy) {
    QString xml = InterfaceOpen(name, madeBy);
    for (const bus::Member& m : members) {
        xml += QStringLiteral("    <method name=\"%1\">\n").arg(QString::fromUtf8(m.name.data(), m.name.size()));
        xml += QStringLiteral("      <annotation name=\"org.tolver.Spooler.DispId\" value=\"%1\"/>\n").arg(m.dispid);
        xml += ArgsXml(m.in, "in");
        xml += ArgsXml(m.out, "out");
        xml += QStringLiteral("    </method>\n");
    }
    return xml + QStringLiteral("  </interface>\n");
}

// SpoolAuto1 objects also describe the connection-point pair (Advise returns a cookie, Unadvise
// takes it back) and the OnCommandResult signal, dispid 1, with a command id and its result, which
// is the signal HandleObject sends.
QString EventsXml(const char* madeBy) {
    return InterfaceOpen(bus::kConnectionPointInterface, madeBy) +
           QStringLiteral(
               "    <method name=\"Advise\">\n      <arg name=\"Cookie\" type=\"u\" direction=\"out\"/>\n    </method>\n"
               "    <method name=\"Unadvise\">\n      <arg name=\"Cookie\" type=\"u\" direction=\"in\"/>\n    </method>\n"
               "  </interface>\n") +
           InterfaceOpen(bus::kEventsInterface, madeBy) +
           QStringLiteral(
               "    <signal name=\"OnCommandResult\">\n"
               "      <annotation name=\"org.tolver.Spooler.DispId\" value=\"1\"/>\n"
               "      <arg name=\"CommandID\" type=\"i\"/>\n      <arg name=\"CommandResult\" type=\"i\"/>\n"
               "    </signal>\n  </interface>\n");
}

// The interfaces of a SpoolAuto1 (current) or SpoolAuto object. The folder that holds
// such objects describes them too, with the factory member that makes them, so that a
// generic tool that browses the tree sees every member without making an object.
QString ObjectXml(bool current, const char* madeBy = nullptr) {
    if (current) return InterfaceXml(bus::kSpoolAuto1Interface, bus::kSpoolAuto1Members, madeBy) + EventsXml(madeBy);
    return InterfaceXml(bus::kSpoolAutoInterface, bus::kSpoolAutoMembers, madeBy);
}

// The interface names Properties accepts for an object or folder of this kind; they match what
// ObjectXml describes.
QStringList ObjectInterfaces(bool current) {
    if (current)
        return {QLatin1String(bus::kSpoolAuto1Interface), QLatin1String(bus::kConnectionPointInterface),
                QLatin1String(bus::kEventsInterface)};
    return {QLatin1String(bus::kSpoolAutoInterface)};
}

// The member table HandleProperties uses to tell a method name from an unknown property name.
std::span<const bus::Member> ObjectMembers(bool current) {
    if (current) return bus::kSpoolAuto1Members;
    return bus::kSpoolAutoMembers;
}

// 1 for the folder of the SpoolAuto1 objects, 0 for that of the SpoolAuto objects, -1
// for any other path.
int FolderOf(const QString& path) {
    // Object paths are the prefix plus a number, so the prefix ends in a slash; appending one to
    // the path matches the folder itself exactly, while an object path or any deeper path yields
    // -1.
    const QString folder = path + QLatin1Char('/');
    if (folder == QLatin1String(bus::kSpoolAuto1PathPrefix)) return 1;
    if (folder == QLatin1String(bus::kSpoolAutoPathPrefix)) return 0;
    return -1;
}

const char* FactoryMemberOf(bool current) { return current ? "CreateSpoolAuto1" : "CreateSpoolAuto"; }

// Describes the factory's three methods and the WindowMessage signal that SendPrepareMessage
// emits, and lists both folders as child nodes so introspection can walk down to them.
QString FactoryXml() {
    return QStringLiteral(
               "  <interface name=\"%1\">\n"
               "    <method name=\"CreateSpoolAuto\">\n      <arg name=\"Object\" type=\"o\" direction=\"out\"/>\n    </method>\n"
               "    <method name=\"CreateSpoolAuto1\">\n      <arg name=\"Object\" type=\"o\" direction=\"out\"/>\n    </method>\n"
               "    <method name=\"Release\">\n      <arg name=\"Object\" type=\"o\" direction=\"in\"/>\n    </method>\n"
               "    <signal name=\"WindowMessage\">\n"
               "      <arg name=\"Handle\" type=\"i\"/>\n      <arg name=\"Msg\" type=\"u\"/>\n"
               "      <arg name=\"WParam\" type=\"i\"/>\n      <arg name=\"LParam\" type=\"i\"/>\n"
               "    </signal>\n  </interface>\n"
               "  <node name=\"SpoolAuto\"/>\n  <node name=\"SpoolAuto1\"/>\n")
        .arg(QLatin1String(bus::kFactoryInterface));
}

}  // namespace

// One exported object: its path, the unique bus name of the client that made it, and one of auto0
// (SpoolAuto) or auto1 (SpoolAuto1); which pointer is set decides the object's kind everywhere
// below.
struct AutomationServer::Object {
    QString path;
    QString owner;
    std::unique_ptr<TSpoolAuto> auto0;
    std::unique_ptr<TSpoolAuto1> auto1;
};

// Adapter handing every introspection and message under the factory path to the server; it keeps a
// raw back pointer, and the server owns it through node_.
class AutomationServer::Node : public QDBusVirtualObject {
public:
    explicit Node(AutomationServer* server) : server_(server) {}
    QString introspect(const QString& path) const override { return server_->Introspect(path); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        return server_->HandleMessage(message);
    }

private:
    AutomationServer* server_;
};

// The watcher reports only unregistration, so a watched client name leaving the bus releases all
// of that client's objects; names are added to the watch per owner in CreateObject.
AutomationServer::AutomationServer(AutomationHost* host, QDBusConnection connection, QObject* parent)
    : QObject(parent),
      host_(host),
      connection_(std::move(connection)),
      node_(std::make_unique<Node>(this)),
      watcher_(new QDBusServiceWatcher(this)) {
    watcher_->setConnection(connection_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) { ReleaseOwner(name); });
}

// Removes the bus name and the exported tree only when Start got as far as exporting, then
// destroys the objects explicitly while host_ and the watcher still exist.
AutomationServer::~AutomationServer() {
    if (registered_) {
        connection_.unregisterService(QLatin1String(bus::kServiceName));
        connection_.unregisterObject(QLatin1String(bus::kFactoryPath), QDBusConnection::UnregisterTree);
    }
    objects_.clear();
}

// The tree is exported before the name is claimed, and registered_ is set in between, so the
// destructor undoes the export even when claiming the name fails.
bool AutomationServer::Start(QString* error) {
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    if (!connection_.isConnected()) return fail(QStringLiteral("no D-Bus session bus: ") + connection_.lastError().message());
    if (!connection_.registerVirtualObject(QLatin1String(bus::kFactoryPath), node_.get(),
                                           QDBusConnection::SubPath))
        return fail(QStringLiteral("cannot export ") + QLatin1String(bus::kFactoryPath));
    registered_ = true;
    if (!connection_.registerService(QLatin1String(bus::kServiceName))) {
        // Lets the caller tell a second running spooler apart from a missing bus, which also makes
        // Start return false.
        nameTaken_ = true;
        return fail(QStringLiteral("the bus name %1 is taken: another spooler runs (%2)")
                        .arg(QLatin1String(bus::kServiceName), connection_.lastError().message()));
    }
    return true;
}

// Counts only objects holding auto1; SpoolAuto objects are not clients of the result relay.
std::size_t AutomationServer::ClientCount() const {
    std::size_t n = 0;
    for (const auto& [path, object] : objects_)
        if (object->auto1) ++n;
    return n;
}

// Does nothing until a SpoolAuto object's Prepare has stored a positive handle and an owner; the
// signal is addressed to that owner alone and carries the handle, the prepare message number,
// Prepare's id and 0.
void AutomationServer::SendPrepareMessage() {
    const PreparedWindow& target = prepared_;
    if (target.handle <= 0 || target.owner.empty()) return;
    QDBusMessage signal = QDBusMessage::createTargetedSignal(QString::fromStdString(target.owner),
                                                             QLatin1String(bus::kFactoryPath),
                                                             QLatin1String(bus::kFactoryInterface),
                                                             QStringLiteral("WindowMessage"));
    signal << target.handle << static_cast<uint>(bus::kPrepareMessage) << target.id << 0;
    connection_.send(signal);
}

void AutomationServer::Flush() {
    // A round trip to the bus: what was sent before has left when it returns.
    connection_.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                    QStringLiteral("/org/freedesktop/DBus"),
                                                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
}

// Paths come from nextId_, which only grows, so a released object's path is never handed out
// again; a SpoolAuto object also gets a pointer to prepared_, the single record its Prepare fills
// in.
QString AutomationServer::CreateObject(bool current, const QString& owner) {
    auto object = std::make_unique<Object>();
    object->owner = owner;
    object->path = QLatin1String(current ? bus::kSpoolAuto1PathPrefix : bus::kSpoolAutoPathPrefix) +
                   QString::number(nextId_++);
    // Checked before inserting so that the first object of an owner starts the watch and that
    // owner's later objects share it.
    const bool watched = watcher_->watchedServices().contains(owner);
    if (current)
        object->auto1 = std::make_unique<TSpoolAuto1>(host_);
    else
        object->auto0 = std::make_unique<TSpoolAuto>(host_, owner.toStdString(), &prepared_);
    const QString path = object->path;
    objects_.emplace(path, std::move(object));
    if (!watched) {
        watcher_->addWatchedService(owner);
        // The watch is in place once the bus has answered this: a client that left
        // before it is released now.
        if (!connection_.interface()->isServiceRegistered(owner).value()) {
            // ReleaseOwner also removes the object just inserted, and the empty path makes
            // HandleFactory answer Disconnected.
            ReleaseOwner(owner);
            return QString();
        }
    }
    return path;
}

void AutomationServer::Release(const QString& path) {
    // An unknown path is ignored, so a second release of the same path does nothing.
    auto it = objects_.find(path);
    if (it == objects_.end()) return;
    // Out of the table first: the main window may close when its last client goes.
    std::unique_ptr<Object> object = std::move(it->second);
    objects_.erase(it);
    object.reset();
}

void AutomationServer::ReleaseOwner(const QString& owner) {
    // Stops the watch first; a later CreateObject from the same name starts a new one.
    watcher_->removeWatchedService(owner);
    // Paths are collected before releasing because Release erases from objects_, which would
    // invalidate the iterator of a loop over it.
    std::vector<QString> paths;
    for (const auto& [path, object] : objects_)
        if (object->owner == owner) paths.push_back(path);
    // Gone from the bus with its objects and its receipt open: nobody else's sale may
    // join that receipt. (One that released its objects first has handed it on.)
    if (!paths.empty() && host_) host_->Receipt().OwnerLeft(owner.toStdString());
    for (const QString& path : paths) Release(path);
}

// The factory path answers FactoryXml; a folder path starts with its objects' interfaces annotated
// with the factory member; an object's exact path answers its own interfaces; and any path lists a
// node for each object directly beneath it.
QString AutomationServer::Introspect(const QString& path) const {
    if (path == QLatin1String(bus::kFactoryPath)) return FactoryXml();
    QString xml;
    if (const int folder = FolderOf(path); folder >= 0) xml = ObjectXml(folder == 1, FactoryMemberOf(folder == 1));
    for (const auto& [objectPath, object] : objects_) {
        if (objectPath == path) return ObjectXml(object->auto1 != nullptr);
        // left(slash) is the object's parent path; e.g. an object .../SpoolAuto1/4 adds a node
        // named 4 to the introspection of .../SpoolAuto1.
        const int slash = objectPath.lastIndexOf(QLatin1Char('/'));
        if (objectPath.left(slash) == path) xml += QStringLiteral("  <node name=\"%1\"/>\n").arg(objectPath.mid(slash + 1));
    }
    return xml;
}

bool AutomationServer::HandleMessage(const QDBusMessage& message) {
    // Returning false leaves the message to Qt (non-calls, Introspectable, Peer); every other call
    // is answered here with a reply or an error and true is returned.
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const QString interface = message.interface();
    if (interface == kIntrospectable || interface == kPeer) return false;
    const QString path = message.path();
    if (path == QLatin1String(bus::kFactoryPath)) {
        if (interface == kProperties)
            HandleProperties(message, {QLatin1String(bus::kFactoryInterface)}, {});
        else
            HandleFactory(message);
        return true;
    }
    auto it = objects_.find(path);
    if (it == objects_.end()) {
        const int folder = FolderOf(path);
        if (folder >= 0 && interface == kProperties) {
            HandleProperties(message, ObjectInterfaces(folder == 1), ObjectMembers(folder == 1));
        } else if (folder >= 0) {
            // A folder describes the interfaces of its objects but runs no member.
            connection_.send(message.createErrorReply(
                QDBusError::UnknownObject,
                QStringLiteral("%1 only describes its objects: call %2.%3 and then the object that it returns")
                    .arg(path, QLatin1String(bus::kFactoryInterface), QLatin1String(FactoryMemberOf(folder == 1)))));
        } else {
            connection_.send(message.createErrorReply(
                QDBusError::UnknownObject, QStringLiteral("no automation object %1 (released or never made)").arg(path)));
        }
        return true;
    }
    Object& object = *it->second;
    if (interface == kProperties) {
        // Anyone may ask: there is nothing to read.
        const bool current = object.auto1 != nullptr;
        HandleProperties(message, ObjectInterfaces(current), ObjectMembers(current));
        return true;
    }
    // service() of a received message is the sender's unique name, compared with the creator's
    // name recorded in CreateObject; any other client gets AccessDenied.
    if (message.service() != object.owner) {
        connection_.send(message.createErrorReply(QDBusError::AccessDenied,
                                                  QStringLiteral("%1 belongs to another client").arg(path)));
        return true;
    }
    HandleObject(object, message);
    return true;
}

// org.freedesktop.DBus.Properties, as the introspection lists it: the interfaces of an
// object have no D-Bus properties (a property of the automation objects is a method of
// its own name), so GetAll answers an empty set and Get and Set say where to look.
void AutomationServer::HandleProperties(const QDBusMessage& message, const QStringList& interfaces,
                                        std::span<const bus::Member> members) {
    // Both member and signature must match: e.g. Get with signature s is a known member with wrong
    // arguments and gets InvalidArgs, while an unknown member gets UnknownMethod.
    const QString member = message.member();
    const QString sig = message.signature();
    const QList<QVariant> args = message.arguments();
    const bool getAll = member == QLatin1String("GetAll") && sig == QLatin1String("s");
    const bool get = member == QLatin1String("Get") && sig == QLatin1String("ss");
    const bool set = member == QLatin1String("Set") && sig == QLatin1String("ssv");
    if (!getAll && !get && !set) {
        const bool known = member == QLatin1String("GetAll") || member == QLatin1String("Get") || member == QLatin1String("Set");
        connection_.send(known ? message.createErrorReply(QDBusError::InvalidArgs,
                                                          QStringLiteral("%1: wrong arguments (%2)").arg(member, sig))
                               : message.createErrorReply(QDBusError::UnknownMethod, member));
        return;
    }
    const QString interface = args.value(0).toString();
    const bool standard = interface == kIntrospectable || interface == kPeer || interface == kProperties;
    // An empty interface name, a standard interface or one listed for the path passes; the factory
    // passes its own interface and an empty member list.
    if (!interface.isEmpty() && !standard && !interfaces.contains(interface)) {
        connection_.send(message.createErrorReply(
            QDBusError::UnknownInterface, QStringLiteral("%1 has no interface %2").arg(message.path(), interface)));
        return;
    }
    if (getAll) {
        connection_.send(message.createReply(QVariant::fromValue(QVariantMap())));
        return;
    }
    // Get and Set never succeed: a name found in the member table is told to be called as a
    // method, any other is reported as absent.
    const QString name = args.value(1).toString();
    const bool isMember = bus::FindMember(members, name.toStdString()) != nullptr;
    connection_.send(message.createErrorReply(
        QDBusError::UnknownProperty,
        isMember ? QStringLiteral("%1 is a method here, not a D-Bus property: call %1()").arg(name)
                 : QStringLiteral("%1 has no properties (no %2)").arg(message.path(), name)));
}

// An empty interface counts as the factory's. The two create members take no arguments and answer
// the new object path; Release takes one object path, and only that object's owner may release it.
void AutomationServer::HandleFactory(const QDBusMessage& message) {
    const QString interface = message.interface();
    const QString member = message.member();
    if (!interface.isEmpty() && interface != QLatin1String(bus::kFactoryInterface)) {
        connection_.send(message.createErrorReply(QDBusError::UnknownInterface, interface));
        return;
    }
    const QString sig = message.signature();
    if ((member == QLatin1String("CreateSpoolAuto") || member == QLatin1String("CreateSpoolAuto1")) && sig.isEmpty()) {
        // The trailing '1' tells CreateSpoolAuto1 from CreateSpoolAuto; the caller's unique name
        // becomes the new object's owner.
        const QString path = CreateObject(member.endsWith(QLatin1Char('1')), message.service());
        if (path.isEmpty())
            connection_.send(message.createErrorReply(QDBusError::Disconnected, QStringLiteral("the caller left the bus")));
        else
            connection_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
    } else if (member == QLatin1String("Release") && sig == QLatin1String("o")) {
        const QString path = message.arguments().value(0).value<QDBusObjectPath>().path();
        auto it = objects_.find(path);
        if (it == objects_.end())
            connection_.send(message.createErrorReply(QDBusError::UnknownObject, QStringLiteral("no automation object %1").arg(path)));
        else if (it->second->owner != message.service())
            connection_.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("%1 belongs to another client").arg(path)));
        else {
            Release(path);
            connection_.send(message.createReply());
        }
    } else if (member == QLatin1String("CreateSpoolAuto") || member == QLatin1String("CreateSpoolAuto1") ||
               member == QLatin1String("Release")) {
        connection_.send(message.createErrorReply(QDBusError::InvalidArgs,
                                                  QStringLiteral("%1: wrong arguments (%2)").arg(member, sig)));
    } else {
        connection_.send(message.createErrorReply(QDBusError::UnknownMethod, member));
    }
}

// Steps in order: the connection-point members (SpoolAuto1 only), the interface check, the binding
// lookup, the exact signature check, the text bounds, the abandoned-receipt check and the call; an
// exception from the last three becomes an HRESULT error reply.
void AutomationServer::HandleObject(Object& object, const QDBusMessage& message) {
    const QString interface = message.interface();
    const QString member = message.member();
    const bool current = object.auto1 != nullptr;
    const QString own = QLatin1String(current ? bus::kSpoolAuto1Interface : bus::kSpoolAutoInterface);

    if (current && (interface.isEmpty() || interface == QLatin1String(bus::kConnectionPointInterface)) &&
        (member == QLatin1String("Advise") || member == QLatin1String("Unadvise"))) {
        if (member == QLatin1String("Advise") && message.signature().isEmpty()) {
            // The connection and names are copied into the callback because results arrive later;
            // each becomes an OnCommandResult signal addressed only to the owner on the object's
            // path.
            QDBusConnection connection = connection_;
            const QString owner = object.owner, path = object.path;
            const std::uint32_t cookie = object.auto1->Advise([connection, owner, path](std::int32_t id, std::int32_t result) {
                QDBusMessage signal = QDBusMessage::createTargetedSignal(owner, path, QLatin1String(bus::kEventsInterface),
                                                                         QStringLiteral("OnCommandResult"));
                signal << id << result;
                QDBusConnection(connection).send(signal);
            });
            connection_.send(message.createReply(QVariant::fromValue<uint>(cookie)));
        } else if (member == QLatin1String("Unadvise") && message.signature() == QLatin1String("u")) {
            // A cookie that Unadvise does not recognise answers CONNECT_E_NOCONNECTION.
            if (object.auto1->Unadvise(message.arguments().value(0).toUInt()))
                connection_.send(message.createReply());
            else
                connection_.send(HResultError(message, CONNECT_E_NOCONNECTION, HResultText(CONNECT_E_NOCONNECTION)));
        } else {
            connection_.send(message.createErrorReply(QDBusError::InvalidArgs,
                                                      QStringLiteral("%1: wrong arguments (%2)").arg(member, message.signature())));
        }
        return;
    }
    if (!interface.isEmpty() && interface != own) {
        connection_.send(message.createErrorReply(QDBusError::UnknownInterface,
                                                  QStringLiteral("%1 has no interface %2").arg(object.path, interface)));
        return;
    }
    const BoundCall call = current ? Bound(object.auto1.get(), member.toStdString())
                                   : Bound(object.auto0.get(), member.toStdString());
    if (!call.row) {
        connection_.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                  QStringLiteral("%1 has no member %2").arg(own, member)));
        return;
    }
    const bus::Member& m = *call.row;
    // Built from the member's in-arguments, so a call must pass exactly their types in order; a
    // missing or extra argument is refused before the member runs.
    const QString expected = QString::fromStdString(bus::Signature(m.in));
    if (message.signature() != expected) {
        connection_.send(message.createErrorReply(
            QDBusError::InvalidArgs,
            QStringLiteral("%1 takes (%2), not (%3)").arg(member, expected, message.signature())));
        return;
    }
    try {
        // Without a host no text limits apply and the receipt is not consulted.
        if (host_) CheckTextBounds(m, message.arguments(), host_->Constraints());
        // While a receipt left open by a departed client is still unfinished, members flagged
        // kJoinsReceipt are refused with E_FAIL.
        if (host_ && host_->Receipt().Abandoned() && (m.flags & bus::kJoinsReceipt))
            throw EOleError(kUnfinishedCheckText, E_FAIL);
        // A receipt that the member opens is the caller's; the spooler's own work
        // afterwards is nobody's.
        struct Caller {
            AutomationHost* host;
            Caller(AutomationHost* h, const QString& owner) : host(h) {
                if (host) host->Receipt().SetCaller(owner.toStdString());
            }
            // Runs when the try block is left by return or by exception, so a member that throws
            // does not leave the receipt tied to this caller.
            ~Caller() {
                if (host) host->Receipt().SetCaller({});
            }
        } caller(host_, object.owner);
        // A modal member answers when its dialog has closed; the others at once.
        if (m.flags & bus::kModal) message.setDelayedReply(true);
        QDBusConnection connection = connection_;
        // The reply is made from the incoming message before the call; the answer callback copies
        // it, sets the out values and sends it whenever the member answers.
        const QDBusMessage reply = message.createReply();
        call.run(message.arguments(), [connection, reply](const QList<QVariant>& out) {
            QDBusMessage answer = reply;
            answer.setArguments(out);
            QDBusConnection(connection).send(answer);
        });
    } catch (const EOleError& e) {
        // The error reply carries the exception's own HRESULT, e.g. E_INVALIDARG from
        // CheckTextBounds; any other std::exception is reported as E_FAIL.
        connection_.send(HResultError(message, e.ErrorCode(), e.what()));
    } catch (const std::exception& e) {
        connection_.send(HResultError(message, E_FAIL, e.what()));
    }
}

}  // namespace tolver::spooler

// The D-Bus area of the platform layer: method calls on the system bus, as
// libdbus-1 offers them. One operation per libdbus call that reaches the
// bus, with its own arguments; messages are built from and read into
// portable values. An operation decides nothing: which calls are made, what
// an error name means and how long the whole of an operation may take
// belong to the logic above the layer.
//
// Connections are opaque handles (0 is none); a handle from openSystemBus is
// given back to close exactly once.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ov::platform {

using DBusConnectionHandle = std::uintptr_t;

// A value of a message: the arguments the logic sends and what it reads of
// replies. A reply's variant is read as the value it holds; values of any
// kind the logic does not read arrive as kOther.
struct DBusValue {
    enum class Kind { kString, kObjectPath, kUnixFd, kStringMap, kArray, kOther };
    Kind kind = Kind::kOther;
    std::string text;                                           // kString, kObjectPath
    int fd = -1;                                                // kUnixFd (arguments only)
    std::vector<std::pair<std::string, std::string>> entries;  // kStringMap, a{ss} (arguments only)
    std::vector<DBusValue> items;                               // kArray

    static DBusValue string(std::string s) {
        DBusValue v;
        v.kind = Kind::kString;
        v.text = std::move(s);
        return v;
    }
    static DBusValue objectPath(std::string s) {
        DBusValue v;
        v.kind = Kind::kObjectPath;
        v.text = std::move(s);
        return v;
    }
    static DBusValue unixFd(int descriptor) {
        DBusValue v;
        v.kind = Kind::kUnixFd;
        v.fd = descriptor;
        return v;
    }
    static DBusValue stringMap(std::vector<std::pair<std::string, std::string>> map) {
        DBusValue v;
        v.kind = Kind::kStringMap;
        v.entries = std::move(map);
        return v;
    }
};

// A DBusError: its name is empty when there was none.
struct DBusFailure {
    std::string name;
    std::string message;
};

// The names of errors the logic tells apart; libdbus and the bus give them.
inline constexpr const char* kDBusErrorNoReply = "org.freedesktop.DBus.Error.NoReply";
inline constexpr const char* kDBusErrorTimeout = "org.freedesktop.DBus.Error.Timeout";
inline constexpr const char* kDBusErrorTimedOut = "org.freedesktop.DBus.Error.TimedOut";
inline constexpr const char* kDBusErrorDisconnected = "org.freedesktop.DBus.Error.Disconnected";
inline constexpr const char* kDBusErrorServiceUnknown = "org.freedesktop.DBus.Error.ServiceUnknown";
inline constexpr const char* kDBusErrorNameHasNoOwner = "org.freedesktop.DBus.Error.NameHasNoOwner";
inline constexpr const char* kDBusErrorNoServer = "org.freedesktop.DBus.Error.NoServer";
inline constexpr const char* kDBusErrorFileNotFound = "org.freedesktop.DBus.Error.FileNotFound";
// Also the layer's own answer for an argument that D-Bus cannot carry: a
// string that is no UTF-8, an object path of the wrong form.
inline constexpr const char* kDBusErrorInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

class DBusApi {
public:
    virtual ~DBusApi() = default;

    // dbus_connection_open_private on the system bus's address: the
    // DBUS_SYSTEM_BUS_ADDRESS of the environment, else the system's default.
    // 0 with the error when the bus cannot be reached or libdbus-1.so.3 is
    // missing. The connection is not registered: Hello is the logic's call.
    virtual DBusConnectionHandle openSystemBus(DBusFailure& error) = 0;
    // dbus_connection_close and the last dbus_connection_unref.
    virtual void close(DBusConnectionHandle c) = 0;
    // dbus_connection_can_send_type(DBUS_TYPE_UNIX_FD): known once a call
    // has been answered.
    virtual bool canSendUnixFd(DBusConnectionHandle c) = 0;
    // dbus_connection_send_with_reply of a method call, waiting at
    // most timeoutMs: true with the reply's arguments, or false with the
    // error (an error reply, a timeout, a connection gone).
    virtual bool call(DBusConnectionHandle c, const char* destination, const char* path, const char* interfaceName,
                      const char* method, const std::vector<DBusValue>& arguments, int timeoutMs,
                      std::vector<DBusValue>& reply, DBusFailure& error) = 0;
};

}  // namespace ov::platform

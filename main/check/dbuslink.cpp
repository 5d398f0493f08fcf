// SPDX-License-Identifier: GPL-3.0-or-later
// Connections and method calls on a D-Bus bus through libdbus-1 loaded at run time
// (dbuslink.h).
#include "main/check/dbuslink.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace orthovig {
namespace {

// value escaped for a D-Bus address: bytes other than [-0-9A-Za-z_/.\\*] as %XX.
std::string EscapeAddressValue(const std::string& value) {
  // Each escaped byte becomes '%' and two lower-case hex digits, high nibble first, so a space
  // (0x20) becomes "%20".
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char ch : value) {
    // The unsigned char loop variable keeps isalnum's argument in its defined range; the other
    // kept bytes are the listed punctuation.
    if (std::isalnum(ch) || std::strchr("-_/.\\*", ch)) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    }
  }
  return out;
}

}  // namespace

ConnectionPtr DBusConnect(const DBusLibrary& d, const std::string& address) {
  DBusErrorHolder err(d);
  ConnectionPtr conn(d.dbus_connection_open_private(address.c_str(), &err.e),
                     ConnectionClose{&d});
  // A failure in either opening or registering (which gives the connection its unique name)
  // returns a null owner; the error text in err is dropped with the holder.
  if (!conn || !d.dbus_bus_register(conn.get(), &err.e)) return ConnectionPtr(nullptr, {&d});
  return conn;
}

MessagePtr DBusCall(const DBusLibrary& d, DBusConnection* conn, const char* dest,
                    const char* path, const char* iface, const char* method,
                    std::initializer_list<DBusArg> args, int timeoutMs) {
  MessagePtr call(d.dbus_message_new_method_call(dest, path, iface, method), MessageUnref{&d});
  if (!call) return MessagePtr(nullptr, {&d});
  DBusMessageIter it;
  d.dbus_message_iter_init_append(call.get(), &it);
  for (const DBusArg& a : args) {
    bool ok = true;
    switch (a.kind) {
      case DBusArg::kString:
        ok = d.dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &a.s);
        break;
      case DBusArg::kInt32:
        ok = d.dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &a.i);
        break;
      case DBusArg::kVariantBool: {
        DBusMessageIter variant;
        const dbus_bool_t b = a.i ? TRUE : FALSE;
        // The && chain stops at the first failing step, and the variant's signature is "b".
        ok = d.dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT,
                                                DBUS_TYPE_BOOLEAN_AS_STRING, &variant) &&
             d.dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &b) &&
             d.dbus_message_iter_close_container(&it, &variant);
        break;
      }
    }
    // The first argument that cannot be appended abandons the call; the call owner frees the
    // partly built message.
    if (!ok) return MessagePtr(nullptr, {&d});
  }
  DBusErrorHolder err(d);
  // Blocks the calling thread for up to timeoutMs.
  return MessagePtr(d.dbus_connection_send_with_reply_and_block(conn, call.get(), timeoutMs, &err.e),
                    MessageUnref{&d});
}

bool DBusFirstArg(const DBusLibrary& d, DBusMessage* reply, int type, void* out) {
  DBusMessageIter it;
  if (!reply || !d.dbus_message_iter_init(reply, &it)) return false;
  DBusMessageIter inner;
  // Only one level of variant is opened, and only when the caller does not ask for a variant: a
  // reply of type "v" holding "b" matches DBUS_TYPE_BOOLEAN.
  if (d.dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT && type != DBUS_TYPE_VARIANT) {
    d.dbus_message_iter_recurse(&it, &inner);
    it = inner;
  }
  if (d.dbus_message_iter_get_arg_type(&it) != type) return false;
  // out must hold a value of the type asked for; a string comes back as a pointer into reply,
  // valid while reply lives.
  d.dbus_message_iter_get_basic(&it, out);
  return true;
}

std::string SessionBusAddress() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  const std::string path = std::string(runtime) + "/bus";
  struct stat st {};
  // Only a socket counts: "/run/user/1000/bus" gives "unix:path=/run/user/1000/bus", since every
  // byte of it is kept.
  if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  return "unix:path=" + EscapeAddressValue(path);
}

}  // namespace orthovig

// SPDX-License-Identifier: GPL-3.0-or-later
// Word replacement in the field itself, through the accessibility bus (design and states in
// textreplace.h). The field's text is read into this call's memory only.
#include "main/check/textreplace.h"

#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <cstring>
#include <vector>

#include "main/check/accessibility.h"
#include "main/check/dbuslink.h"
#include "main/check/replace.h"
#include "main/core/windowrules.h"
#include "platform/codepage.h"

namespace orthovig {
namespace {

constexpr int kCallTimeoutMs = 250;  // one call on the bus
constexpr long kWindowUnits = 4096;  // text read on each side of the caret
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kEditableText = "org.a11y.atspi.EditableText";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// AT-SPI's states (AtspiStateType) the replacer looks at.
constexpr unsigned kStateDefunct = 6;
constexpr unsigned kStateEditable = 7;
constexpr unsigned kStateReadOnly = 43;

bool HasState(const std::vector<dbus_uint32_t>& words, unsigned state) {
  const size_t word = state / 32;
  return word < words.size() && (words[word] >> (state % 32)) & 1u;
}

}  // namespace

// ---- the plan ---------------------------------------------------------------------------

std::optional<TextUnits> UnitsOfToolkit(std::string_view name) {
  if (name.size() == 3 && strncasecmp(name.data(), "gtk", 3) == 0) return TextUnits::kCharacters;
  if (name == "Qt") return TextUnits::kUtf16;
  return std::nullopt;
}

long UnitLength(std::u32string_view text, TextUnits units) {
  if (units == TextUnits::kCharacters) return static_cast<long>(text.size());
  long n = 0;
  for (char32_t c : text) n += c > 0xFFFF ? 2 : 1;
  return n;
}

size_t IndexOfUnit(std::u32string_view text, long offset, TextUnits units) {
  if (offset < 0) return std::u32string_view::npos;
  if (units == TextUnits::kCharacters)
    return static_cast<size_t>(offset) <= text.size() ? static_cast<size_t>(offset)
                                                      : std::u32string_view::npos;
  long at = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (at == offset) return i;
    if (at > offset || i == text.size()) break;
    at += text[i] > 0xFFFF ? 2 : 1;
  }
  return std::u32string_view::npos;
}

std::u32string DecodeText(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t c = 0;
    if (platform::DecodeUtf8(utf8, &pos, &c)) {
      out += c;
    } else {
      out += platform::kReplacementChar;
      ++pos;
    }
  }
  return out;
}

std::string EncodeText(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) platform::AppendUtf8(out, c);
  return out;
}

std::optional<WordSpan> FindNearestWord(std::u32string_view text, size_t caret,
                                        std::u32string_view word, size_t trailChars,
                                        const std::function<bool(char32_t)>& isWordChar) {
  if (word.empty() || caret > text.size()) return std::nullopt;
  std::optional<WordSpan> best;
  size_t bestDistance = 0;
  bool bestInTrail = false;
  for (size_t at = text.find(word); at != std::u32string_view::npos;
       at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if (at > 0 && isWordChar(text[at - 1])) continue;
    if (end < text.size() && isWordChar(text[end])) continue;
    const size_t distance = end <= caret ? caret - end : (at >= caret ? at - caret : 0);
    const bool inTrail = trailChars > 0 && end <= caret && caret - end <= trailChars;
    // The trail first; then the least distance; at equal distance the earlier one, which
    // is the one before the caret.
    const bool better = !best || (inTrail && !bestInTrail) ||
                        (inTrail == bestInTrail && distance < bestDistance);
    if (better) {
      best = WordSpan{at, end};
      bestDistance = distance;
      bestInTrail = inTrail;
    }
  }
  return best;
}

long CaretAfterReplace(long caret, long start, long end, long newLength) {
  if (caret <= start) return caret;
  if (caret >= end) return caret + newLength - (end - start);
  return start + std::min(caret - start, newLength);
}

// ---- the bus ----------------------------------------------------------------------------

// The calls on one object of the bus, each waiting at most 250 ms.
struct TextReplacer::Call {
  const DBusLibrary& d;
  DBusConnection* conn;
  const std::string& sender;
  const std::string& path;

  MessagePtr On(const char* iface, const char* method, std::initializer_list<DBusArg> args) const {
    return DBusCall(d, conn, sender.c_str(), path.c_str(), iface, method, args, kCallTimeoutMs);
  }
  // A property of the Text interface that is an integer.
  bool IntProperty(const char* name, dbus_int32_t* out) const {
    MessagePtr reply = On(kProperties, "Get", {DBusArg::Str(kText), DBusArg::Str(name)});
    return DBusFirstArg(d, reply.get(), DBUS_TYPE_INT32, out);
  }
  bool GetText(long start, long end, std::u32string* out) const {
    MessagePtr reply = On(kText, "GetText", {DBusArg::Int(static_cast<dbus_int32_t>(start)),
                                             DBusArg::Int(static_cast<dbus_int32_t>(end))});
    const char* text = nullptr;
    if (!DBusFirstArg(d, reply.get(), DBUS_TYPE_STRING, &text) || !text) return false;
    *out = DecodeText(text);
    return true;
  }
  // Calls a method whose reply is one boolean; false when it failed or said false.
  bool Boolean(const char* iface, const char* method, std::initializer_list<DBusArg> args) const {
    MessagePtr reply = On(iface, method, args);
    dbus_bool_t ok = FALSE;
    return DBusFirstArg(d, reply.get(), DBUS_TYPE_BOOLEAN, &ok) && ok;
  }
  // The object's state set: words of 32 state bits.
  bool States(std::vector<dbus_uint32_t>* out) const {
    MessagePtr reply = On(kAccessible, "GetState", {});
    DBusMessageIter it, element;
    if (!reply || !d.dbus_message_iter_init(reply.get(), &it) ||
        d.dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
      return false;
    d.dbus_message_iter_recurse(&it, &element);
    while (d.dbus_message_iter_get_arg_type(&element) == DBUS_TYPE_UINT32) {
      dbus_uint32_t value = 0;
      d.dbus_message_iter_get_basic(&element, &value);
      out->push_back(value);
      d.dbus_message_iter_next(&element);
    }
    return true;
  }
};

struct TextReplacer::Bus {
  DBusLibrary d;
  bool loaded = false;
  ConnectionPtr conn{nullptr, ConnectionClose{&d}};
  std::string connAddress;                                   // the bus conn is on
  std::map<std::string, std::optional<TextUnits>> toolkits;  // by program's bus name
  bool switchedOn = false;  // IsEnabled was set true by SwitchAccessibility
};

TextReplacer::TextReplacer(std::shared_ptr<AccessibilityFocus> focus)
    : focus_(std::move(focus)), bus_(std::make_unique<Bus>()) {}

TextReplacer::~TextReplacer() = default;

FieldOutcome TextReplacer::Replace(const FieldRequest& request, std::string* why) {
  Bus& b = *bus_;
  const auto unavailable = [&](const char* reason) {
    if (why) *why = reason;
    return FieldOutcome::kUnavailable;
  };
  AccessibilityFocus::ObjectRef object;
  std::string address;
  if (!focus_ || !focus_->LastFocusOf(request.pid, &object, &address))
    return unavailable("no focused object of the program on the accessibility bus");
  if (!b.loaded) b.loaded = b.d.Load();
  if (!b.loaded) return unavailable("no libdbus-1");
  if (!b.conn || address != b.connAddress || !b.d.dbus_connection_get_is_connected(b.conn.get())) {
    b.conn = DBusConnect(b.d, address);
    b.connAddress = b.conn ? address : std::string();
    b.toolkits.clear();
  }
  if (!b.conn) return unavailable("the accessibility bus did not answer");
  const Call call{b.d, b.conn.get(), object.sender, object.path};

  // 1. The object: the role first (a password text is never read), then what it offers.
  dbus_uint32_t role = 0;
  {
    MessagePtr reply = call.On(kAccessible, "GetRole", {});
    if (!DBusFirstArg(b.d, reply.get(), DBUS_TYPE_UINT32, &role))
      return unavailable("the field did not answer");
  }
  if (role == kAtspiRolePasswordText) return unavailable("a password field");
  std::vector<dbus_uint32_t> states;
  if (!call.States(&states)) return unavailable("the field did not answer");
  bool text = false, editable = false;
  {
    MessagePtr reply = call.On(kAccessible, "GetInterfaces", {});
    DBusMessageIter it, element;
    if (reply && b.d.dbus_message_iter_init(reply.get(), &it) &&
        b.d.dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
      b.d.dbus_message_iter_recurse(&it, &element);
      while (b.d.dbus_message_iter_get_arg_type(&element) == DBUS_TYPE_STRING) {
        const char* name = nullptr;
        b.d.dbus_message_iter_get_basic(&element, &name);
        if (name && std::strcmp(name, kText) == 0) text = true;
        if (name && std::strcmp(name, kEditableText) == 0) editable = true;
        b.d.dbus_message_iter_next(&element);
      }
    }
  }
  if (!text || !editable) return unavailable("the focused object is no editable text");
  if (!HasState(states, kStateEditable) || HasState(states, kStateReadOnly) ||
      HasState(states, kStateDefunct))
    return unavailable("the field cannot be edited");

  // 2. The toolkit says what the offsets count.
  auto known = b.toolkits.find(object.sender);
  if (known == b.toolkits.end()) {
    std::optional<TextUnits> units;
    MessagePtr reply = call.On(kAccessible, "GetApplication", {});
    DBusMessageIter it, member;
    const char* appSender = nullptr;
    const char* appPath = nullptr;
    if (reply && b.d.dbus_message_iter_init(reply.get(), &it) &&
        b.d.dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRUCT) {
      b.d.dbus_message_iter_recurse(&it, &member);
      if (b.d.dbus_message_iter_get_arg_type(&member) == DBUS_TYPE_STRING) {
        b.d.dbus_message_iter_get_basic(&member, &appSender);
        b.d.dbus_message_iter_next(&member);
        if (b.d.dbus_message_iter_get_arg_type(&member) == DBUS_TYPE_OBJECT_PATH)
          b.d.dbus_message_iter_get_basic(&member, &appPath);
      }
    }
    if (!appPath) return unavailable("the field did not answer");
    // The application object lives on the same connection as the field.
    MessagePtr name = DBusCall(b.d, b.conn.get(), object.sender.c_str(), appPath, kProperties,
                               "Get",
                               {DBusArg::Str("org.a11y.atspi.Application"),
                                DBusArg::Str("ToolkitName")},
                               kCallTimeoutMs);
    const char* toolkit = nullptr;
    if (!DBusFirstArg(b.d, name.get(), DBUS_TYPE_STRING, &toolkit) || !toolkit)
      return unavailable("the field did not answer");
    units = UnitsOfToolkit(toolkit);
    known = b.toolkits.emplace(object.sender, units).first;
  }
  if (!known->second) return unavailable("a toolkit whose text offsets are not known");
  const TextUnits units = *known->second;

  // 3. The text around the caret.
  dbus_int32_t caret = 0, count = 0;
  if (!call.IntProperty("CaretOffset", &caret) || !call.IntProperty("CharacterCount", &count) ||
      caret < 0 || count < 0 || caret > count)
    return unavailable("the field did not say where its caret is");
  const long from = std::max<long>(0, caret - kWindowUnits);
  const long to = std::min<long>(count, caret + kWindowUnits);
  std::u32string before;
  if (!call.GetText(from, to, &before)) return unavailable("the field's text could not be read");
  const size_t caretIndex = IndexOfUnit(before, caret - from, units);
  if (caretIndex == std::u32string::npos) return unavailable("the field's offsets did not agree");
  const auto found =
      FindNearestWord(before, caretIndex, request.word, request.trailChars, request.isWordChar);
  const auto gone = [&] {
    if (why) *why = kWordGoneText;
    return FieldOutcome::kGone;
  };
  if (!found) return gone();
  const long start = from + UnitLength(std::u32string_view(before).substr(0, found->start), units);
  const long end = start + UnitLength(request.word, units);
  // Read again at the offsets to be changed: a field that counts otherwise, or text that
  // moved since, changes nothing.
  std::u32string there;
  if (!call.GetText(start, end, &there)) return unavailable("the field's text could not be read");
  if (there != request.word) return gone();

  // 4. The edit: delete, insert, caret.
  const std::u32string replacement = request.replacementFor
                                         ? request.replacementFor(request.word)
                                         : std::u32string(request.word);
  const std::string replacementUtf8 = EncodeText(replacement);
  const long newUnits = UnitLength(replacement, units);
  // GTK takes the length to insert in bytes of UTF-8, Qt in its own units.
  const long insertLength =
      units == TextUnits::kCharacters ? static_cast<long>(replacementUtf8.size()) : newUnits;
  const auto unsure = [&] {
    if (why) *why = kFieldUnsureText;
    return FieldOutcome::kUnsure;
  };
  (void)call.On(kEditableText, "DeleteText",
                {DBusArg::Int(static_cast<dbus_int32_t>(start)),
                 DBusArg::Int(static_cast<dbus_int32_t>(end))});
  (void)call.On(kEditableText, "InsertText",
                {DBusArg::Int(static_cast<dbus_int32_t>(start)),
                 DBusArg::Str(replacementUtf8.c_str()),
                 DBusArg::Int(static_cast<dbus_int32_t>(insertLength))});
  const long wanted = CaretAfterReplace(caret, start, end, newUnits);
  dbus_int32_t now = 0;
  if (!call.IntProperty("CaretOffset", &now)) return unsure();
  // GTK and Qt carry the caret along with the edit. A toolkit that left it where it was,
  // or put it at either end of the new word, gets it set back; a caret anywhere else was
  // moved by the user meanwhile and stays.
  if (now != wanted && (now == caret || now == start || now == start + newUnits))
    (void)call.Boolean(kText, "SetCaretOffset", {DBusArg::Int(static_cast<dbus_int32_t>(wanted))});

  // 5. Read back: the text before the word, the new word, and what lay between the word and
  // the caret, exactly as planned.
  std::u32string expected(before, 0, found->start);
  expected += replacement;
  long checkTo = start + newUnits;
  if (found->end <= caretIndex) {
    expected.append(before, found->end, caretIndex - found->end);
    checkTo = wanted;
  }
  std::u32string back;
  if (!call.GetText(from, checkTo, &back) || back != expected) return unsure();
  return FieldOutcome::kReplaced;
}

bool TextReplacer::SwitchAccessibility(bool on) {
  Bus& b = *bus_;
  if (!on && !b.switchedOn) return true;
  if (!b.loaded) b.loaded = b.d.Load();
  const std::string address = SessionBusAddress();
  if (!b.loaded || address.empty()) return false;
  ConnectionPtr session = DBusConnect(b.d, address);
  if (!session) return false;
  constexpr const char* kStatus = "org.a11y.Status";
  MessagePtr reply = DBusCall(b.d, session.get(), "org.a11y.Bus", "/org/a11y/bus", kProperties,
                              "Get", {DBusArg::Str(kStatus), DBusArg::Str("IsEnabled")},
                              kCallTimeoutMs);
  dbus_bool_t enabled = FALSE;
  if (!DBusFirstArg(b.d, reply.get(), DBUS_TYPE_BOOLEAN, &enabled)) return false;
  if (static_cast<bool>(enabled) == on) return true;
  reply = DBusCall(b.d, session.get(), "org.a11y.Bus", "/org/a11y/bus", kProperties, "Set",
                   {DBusArg::Str(kStatus), DBusArg::Str("IsEnabled"), DBusArg::VariantBool(on)},
                   kCallTimeoutMs);
  if (!reply) return false;
  b.switchedOn = on;
  return true;
}

// ---- the checker's side -------------------------------------------------------------------

std::function<FieldOutcome(HWND, const char*, const char*, LONG, std::string*)> MakeFieldReplacer(
    std::shared_ptr<TextReplacer> replacer, const Checker* checker) {
  return [replacer, checker](HWND target, const char* word, const char* newWord, LONG trail,
                             std::string* why) {
    const Settings* settings = checker->setup.settings;
    const USHORT codePage = checker->setup.codePage;
    vighook::DesktopWindowInfo info;
    if (!vighook::QueryDesktopWindow(target, &info) || info.pid == 0) {
      if (why) *why = "the target's process is not known";
      return FieldOutcome::kUnavailable;
    }
    const auto toText = [codePage](std::string_view cp) {
      return DecodeText(platform::CpToUtf8(codePage, cp).text);
    };
    FieldRequest request;
    request.pid = info.pid;
    request.word = toText(word);
    request.trailChars = trail > 0 ? static_cast<size_t>(trail) : 0;
    request.isWordChar = [settings, codePage](char32_t c) {
      UCHAR b = 0;
      if (!platform::UnicodeToCp(codePage, c, &b)) return c >= 0x80;  // a letter, maybe
      return IsValidChar(b, settings->Record) != 0;
    };
    const std::string newText(newWord);
    request.replacementFor = [&](std::u32string_view) {
      // The case pattern of the word as typed: its first letter decides, as in the match
      // dialog (ReplacementFor cuts at 48 characters, so only the first is taken from it).
      std::string out = newText.empty()
                            ? std::string()
                            : ReplacementFor(word, std::string_view(newText).substr(0, 1),
                                             codePage) +
                                  newText.substr(1);
      return toText(out);
    };
    return replacer->Replace(request, why);
  };
}

void ReplaceWord(Checker& checker, const char* newWord, ReplaceFor caller) {
  Checker& c = checker;
  if (c.setup.replaceInField && c.setup.settings->fReplaceInField) {
    const HWND target = ::QueryHwndSpell();
    vighook::DesktopWindowInfo info;
    const bool ours = vighook::QueryDesktopWindow(target, &info) &&
                      info.pid == static_cast<ULONG>(getpid());
    if (target && target != c.setup.hwndMain && !ours) {
      std::string why;
      // What was typed after the word, when the keys tell it: the occurrence it ends is
      // the one meant.
      const Trail trail = ReadTrail(c.word);
      const bool known = trail.state == TrailState::kKnown &&
                         std::strncmp(trail.word, c.word.ReportedWord, kReportedWordSize) == 0;
      const FieldOutcome outcome = c.setup.replaceInField(
          target, c.word.ReportedWord, newWord, known ? trail.length : 0, &why);
      switch (outcome) {
        case FieldOutcome::kReplaced:
          // Keystrokes can no longer count their way to the word.
          ForgetTrail(c.word);
          c.TargetWindow.store(target);
          if (c.setup.lowerMainWindow) c.setup.lowerMainWindow();
          if (vighook::QueryDesktopFocus() != target) (void)vighook::SetDesktopFocus(target);
          return;
        case FieldOutcome::kGone:
        case FieldOutcome::kUnsure:
          SetStatusText(c, why.c_str());
          return;
        case FieldOutcome::kUnavailable:
          break;
      }
    }
  }
  (void)PlayWord(c, newWord, caller);
}

bool RequestReplace(Checker& checker, const char* newWord) {
  const size_t n = std::strlen(newWord);
  char* copy = new char[n + 1];
  std::memcpy(copy, newWord, n + 1);
  if (!platform::WinPostMsg(checker.hwndObject.load(), UM_REPLACEWORD,
                            reinterpret_cast<MPARAM>(copy), 0)) {
    delete[] copy;
    return false;
  }
  return true;
}

}  // namespace orthovig

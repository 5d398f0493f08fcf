// SPDX-License-Identifier: GPL-3.0-or-later
// Window classes and windows of the message layer: creation with WM_CREATE, destruction
// with WM_DESTROY, the two window trees under HWND_DESKTOP and HWND_OBJECT, texts, window
// words, subclassing and the default window procedure.
#include <algorithm>
#include <cstring>

#include "platform/msgstate.h"

namespace platform {

using namespace msg;

namespace {

// True only for the two pseudo-windows, which have children lists in State but no entry in the
// windows map.
bool IsPseudo(HWND hwnd) { return hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT; }

LONG CopyOut(const std::string& text, LONG size, char* buffer) {
  // Copies at most size - 1 bytes and always terminates, returning the count without the
  // terminator; for example, text "hello" with size 4 writes "hel" and returns 3. A null buffer or
  // a size of 0 or less writes nothing and returns 0.
  if (!buffer || size <= 0) return 0;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<LONG>(n);
}

// The window-word slot holding bytes [index, index + width) of the declared words, and the
// bit position of those bytes inside it; null when out of range or misaligned.
MPARAM* WordSlot(Window& w, LONG index, ULONG width, unsigned* shift) {
  // The index must be non-negative, a multiple of width, and fit within the declared bytes.
  // Example: cbWindowData 8, width 2, index 6 passes (6 + 2 <= 8), giving shift (6 % 4) * 8 = 16
  // and slot words[1].
  if (index < 0 || index % static_cast<LONG>(width) != 0 ||
      static_cast<ULONG>(index) + width > w.cbWindowData)
    return nullptr;
  *shift = static_cast<unsigned>(index % 4) * 8;
  return &w.words[static_cast<std::size_t>(index) / 4];
}

// Runs f on the live window under the lock; false (kInvalidHwnd) when there is none.
template <typename F>
bool WithWindow(HWND hwnd, F&& f) {
  State& s = Global();
  // The lock is held while f runs, so f must not call anything that locks s.mu again, since
  // std::mutex is not recursive.
  Lock lk(s.mu);
  Window* w = s.FindWindow(hwnd);
  if (!w) {
    Fail(WinError::kInvalidHwnd);
    return false;
  }
  // The result is f's own answer, so f can report failure with its own error code.
  return f(*w);
}

}  // namespace

// --- classes ----------------------------------------------------------------------------

BOOL WinRegisterClass(HAB hab, const char* className, PFNWP proc, ULONG classStyle,
                      ULONG cbWindowData) {
  // Bad arguments are rejected before the registry is locked.
  if (!className || !*className || !proc) {
    Fail(WinError::kInvalidParameter);
    return FALSE;
  }
  State& s = Global();
  Lock lk(s.mu);
  if (!s.habs.contains(hab)) {
    Fail(WinError::kInvalidHab);
    return FALSE;
  }
  // Registering a name again replaces the class. Existing windows are unaffected because each
  // Window copies proc and cbWindowData when it is created.
  s.classes[className] = WindowClass{proc, classStyle, cbWindowData};
  return TRUE;
}

// --- creation and destruction -------------------------------------------------------------

HWND WinCreateWindow(HWND parent, const char* className, const char* title, ULONG style,
                     LONG x, LONG y, LONG cx, LONG cy, HWND owner, HWND behind, ULONG id,
                     void* ctlData, void* presParams) {
  // The new window belongs to the calling thread's queue, so it needs one.
  std::shared_ptr<Queue> q = Self().queue;
  if (!q) {
    Fail(WinError::kNoQueue);
    return 0;
  }
  if (!className) {
    Fail(WinError::kInvalidParameter);
    return 0;
  }
  State& s = Global();
  Lock lk(s.mu);
  auto cls = s.classes.find(className);
  if (cls == s.classes.end()) {
    Fail(WinError::kClassNotFound);
    return 0;
  }
  const Window* parentWindow = s.FindWindow(parent);
  std::vector<HWND>* siblings = s.Children(parent);
  const bool ownerOk = owner == 0 || IsPseudo(owner) || s.FindWindow(owner);
  // The parent must be a pseudo-window or a live window that is not being destroyed. This stops
  // WinDestroyWindow's children from growing mid-destruction. The owner may be 0, a pseudo-window,
  // or a live window.
  if (!siblings || (parentWindow && parentWindow->destroying) || !ownerOk) {
    Fail(WinError::kInvalidHwnd);
    return 0;
  }
  // Siblings are kept top first. A behind value of 0 or HWND_TOP inserts at the front and
  // HWND_BOTTOM at the end. Any other value inserts just below that sibling: with siblings [A, B]
  // and behind A, the result is [A, new, B].
  auto at = siblings->begin();  // HWND_TOP or 0
  if (behind == HWND_BOTTOM) {
    at = siblings->end();
  } else if (behind != 0 && behind != HWND_TOP) {
    at = std::find(siblings->begin(), siblings->end(), behind);
    if (at == siblings->end()) {
      Fail(WinError::kInvalidHwnd);
      return 0;
    }
    ++at;
  }
  const HWND hwnd = s.NewHandle();
  Window w{hwnd, q, parent, owner, id, style, cls->second.proc, className,
           title ? title : "", cls->second.cbWindowData,
           std::vector<MPARAM>((cls->second.cbWindowData + 3) / 4, 0), {}, false};
  // The window is in its parent's list and in the map before the lock drops, so WM_CREATE handlers
  // can already find it.
  siblings->insert(at, hwnd);
  s.windows.emplace(hwnd, std::move(w));
  // The lock is released before WM_CREATE so the procedure can call back into the message layer.
  lk.unlock();

  // A local copy keeps cs's text pointer valid even if the procedure changes the window's text.
  const std::string text = title ? title : "";
  CREATESTRUCT cs{presParams, ctlData, id, behind, owner, cy, cx, y, x, style,
                  text.c_str(), className, parent};
  // A nonzero answer to WM_CREATE means refusal. The window is then destroyed, which sends it
  // WM_DESTROY, and no handle is returned.
  if (WinSendMsg(hwnd, WM_CREATE, MPFROMP(ctlData), MPFROMP(&cs)) != 0) {
    (void)WinDestroyWindow(hwnd);
    Fail(WinError::kCreateRefused);
    return 0;
  }
  if (!WinIsWindow(0, hwnd)) {  // destroyed itself during WM_CREATE
    Fail(WinError::kCreateRefused);
    return 0;
  }
  return hwnd;
}

BOOL WinDestroyWindow(HWND hwnd) {
  State& s = Global();
  Lock lk(s.mu);
  Window* w = s.FindWindow(hwnd);
  if (!w) {
    Fail(WinError::kInvalidHwnd);
    return FALSE;
  }
  // The destroying flag makes nested or repeated calls return TRUE without a second WM_DESTROY.
  if (w->destroying) return TRUE;
  w->destroying = true;
  // The lock is released for WM_DESTROY. Afterwards w may be dangling, because another thread or
  // the procedure itself may have erased the window.
  lk.unlock();
  (void)WinSendMsg(hwnd, WM_DESTROY, 0, 0);
  lk.lock();
  if ((w = s.FindWindow(hwnd)) != nullptr) {
    // The children are copied because each recursive destroy removes itself from this list. Each
    // child receives its own WM_DESTROY after its parent's.
    const std::vector<HWND> children = w->children;
    lk.unlock();
    for (HWND child : children) (void)WinDestroyWindow(child);
    lk.lock();
  }
  // EraseWindowLocked does nothing if the window is already gone.
  EraseWindowLocked(s, hwnd);  // with whatever was created under it meanwhile
  return TRUE;
}

// --- queries --------------------------------------------------------------------------

BOOL WinIsWindow(HAB /*hab*/, HWND hwnd) {
  // Pseudo-windows always count as windows, and the hab argument is ignored.
  if (IsPseudo(hwnd)) return TRUE;
  State& s = Global();
  Lock lk(s.mu);
  return s.FindWindow(hwnd) ? TRUE : FALSE;
}

HWND WinWindowFromID(HWND parent, ULONG id) {
  State& s = Global();
  Lock lk(s.mu);
  const std::vector<HWND>* children = s.Children(parent);
  if (!children) return 0;
  // Relies on invariant 2 that every listed child is live, and returns the topmost child with a
  // matching id.
  for (HWND child : *children)
    if (s.FindWindow(child)->id == id) return child;
  return 0;
}

HWND WinQueryWindow(HWND hwnd, LONG relation) {
  State& s = Global();
  Lock lk(s.mu);
  const Window* w = s.FindWindow(hwnd);
  if (!w) {
    Fail(WinError::kInvalidHwnd);
    return 0;
  }
  // Dereferenced unchecked because invariant 2 guarantees a live window's parent has a children
  // list.
  const std::vector<HWND>& siblings = *s.Children(w->parent);
  auto self = std::find(siblings.begin(), siblings.end(), hwnd);
  switch (relation) {
    case QW_PARENT: return w->parent;
    case QW_OWNER: return w->owner;
    case QW_TOP: return w->children.empty() ? 0 : w->children.front();
    case QW_BOTTOM: return w->children.empty() ? 0 : w->children.back();
    // Siblings run top first, so QW_NEXT is the sibling below. With [A, B, C] and B, QW_NEXT gives
    // C and QW_PREV gives A. QW_TOP and QW_BOTTOM look at the window's own children instead.
    case QW_NEXT: return self + 1 == siblings.end() ? 0 : *(self + 1);
    case QW_PREV: return self == siblings.begin() ? 0 : *(self - 1);
    default: Fail(WinError::kInvalidParameter); return 0;
  }
}

HAB WinQueryAnchorBlock(HWND hwnd) {
  HAB hab = 0;
  (void)WithWindow(hwnd, [&](Window& w) {
    hab = w.queue->hab;
    return true;
  });
  // Returns 0 with kInvalidHwnd for an unknown window.
  return hab;
}

// --- texts ----------------------------------------------------------------------------

BOOL WinSetWindowText(HWND hwnd, const char* text) {
  bool ownThread = false;
  if (!WithWindow(hwnd, [&](Window& w) {
        w.text = text ? text : "";
        ownThread = w.queue->thread == std::this_thread::get_id();
        return true;
      }))
    return FALSE;
  // The text is already stored by this point. The notification is sent synchronously on the owner
  // thread but posted from other threads, so the caller never blocks on another thread's
  // procedure.
  if (ownThread)
    (void)WinSendMsg(hwnd, WM_SETWINDOWPARAMS, 0, 0);
  else
    (void)WinPostMsg(hwnd, WM_SETWINDOWPARAMS, 0, 0);
  return TRUE;
}

LONG WinQueryWindowText(HWND hwnd, LONG size, char* buffer) {
  LONG n = 0;
  (void)WithWindow(hwnd, [&](Window& w) {
    n = CopyOut(w.text, size, buffer);
    return true;
  });
  // A result of 0 means either an empty text or an invalid window; only the error code tells them
  // apart.
  return n;
}

LONG WinQueryWindowTextLength(HWND hwnd) {
  LONG n = 0;
  (void)WithWindow(hwnd, [&](Window& w) {
    n = static_cast<LONG>(w.text.size());
    return true;
  });
  return n;
}

LONG WinQueryClassName(HWND hwnd, LONG size, char* buffer) {
  LONG n = 0;
  (void)WithWindow(hwnd, [&](Window& w) {
    n = CopyOut(w.className, size, buffer);
    return true;
  });
  return n;
}

// --- window words ---------------------------------------------------------------------

BOOL WinSetWindowPtr(HWND hwnd, LONG index, void* value) {
  return WithWindow(hwnd, [&](Window& w) {
           unsigned shift = 0;
           // Width 4 requires an index that is a multiple of 4. The whole pointer-sized slot is
           // written, which is why slots are MPARAM-sized.
           MPARAM* slot = WordSlot(w, index, 4, &shift);
           if (!slot) {
             Fail(WinError::kInvalidParameter);
             return false;
           }
           *slot = MPFROMP(value);
           return true;
         })
             ? TRUE
             : FALSE;
}

void* WinQueryWindowPtr(HWND hwnd, LONG index) {
  void* value = nullptr;
  (void)WithWindow(hwnd, [&](Window& w) {
    unsigned shift = 0;
    MPARAM* slot = WordSlot(w, index, 4, &shift);
    if (!slot) {
      Fail(WinError::kInvalidParameter);
      return false;
    }
    value = PVOIDFROMMP<void>(*slot);
    return true;
  });
  return value;
}

BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG value) {
  return WithWindow(hwnd, [&](Window& w) {
           // QWL_STYLE is checked before the window-word range, so it works even when the class
           // declares no words.
           if (index == QWL_STYLE) {
             w.style = value;
             return true;
           }
           unsigned shift = 0;
           MPARAM* slot = WordSlot(w, index, 4, &shift);
           if (!slot) {
             Fail(WinError::kInvalidParameter);
             return false;
           }
           *slot = MPFROMLONG(value);  // the whole 4-byte word
           return true;
         })
             ? TRUE
             : FALSE;
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index) {
  ULONG value = 0;
  (void)WithWindow(hwnd, [&](Window& w) {
    if (index == QWL_STYLE) {
      value = w.style;
      return true;
    }
    if (index == QWL_HMQ) {
      // QWL_HMQ can only be read; WinSetWindowULong treats it as an ordinary word index.
      value = w.queue->hmq;
      return true;
    }
    unsigned shift = 0;
    MPARAM* slot = WordSlot(w, index, 4, &shift);
    if (!slot) {
      Fail(WinError::kInvalidParameter);
      return false;
    }
    value = LONGFROMMP(*slot);
    return true;
  });
  return value;
}

BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT value) {
  return WithWindow(hwnd, [&](Window& w) {
           if (index == QWS_ID) {
             // Only 16 bits can be written here, although the stored id is a ULONG.
             w.id = value;
             return true;
           }
           unsigned shift = 0;
           MPARAM* slot = WordSlot(w, index, 2, &shift);
           if (!slot) {
             Fail(WinError::kInvalidParameter);
             return false;
           }
           // Only the chosen half of the slot changes. For example, index 6 gives shift 16 and
           // mask 0xFFFF0000, so the lower 16 bits are kept.
           const MPARAM mask = MPARAM{0xFFFF} << shift;
           *slot = (*slot & ~mask) | (MPARAM{value} << shift);
           return true;
         })
             ? TRUE
             : FALSE;
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index) {
  USHORT value = 0;
  (void)WithWindow(hwnd, [&](Window& w) {
    if (index == QWS_ID) {
      value = static_cast<USHORT>(w.id);
      return true;
    }
    unsigned shift = 0;
    MPARAM* slot = WordSlot(w, index, 2, &shift);
    if (!slot) {
      Fail(WinError::kInvalidParameter);
      return false;
    }
    value = static_cast<USHORT>((*slot >> shift) & 0xFFFF);
    return true;
  });
  return value;
}

// --- procedures -----------------------------------------------------------------------

PFNWP WinSubclassWindow(HWND hwnd, PFNWP newProc) {
  // Subclassing changes only this window's procedure, not its class. The result is the previous
  // procedure, or null if the window is invalid.
  if (!newProc) {
    Fail(WinError::kInvalidParameter);
    return nullptr;
  }
  PFNWP old = nullptr;
  (void)WithWindow(hwnd, [&](Window& w) {
    old = w.proc;
    w.proc = newProc;
    return true;
  });
  return old;
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM /*mp1*/, MPARAM /*mp2*/) {
  // WM_CLOSE posts WM_QUIT to the window's queue. Every message, including WM_CLOSE, answers 0.
  if (msg == WM_CLOSE) (void)WinPostMsg(hwnd, WM_QUIT, 0, 0);
  return 0;
}

}  // namespace platform

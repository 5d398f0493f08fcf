// SPDX-License-Identifier: GPL-3.0-or-later
// Sound-alike keys: rules applied left to right over the base letters of a word. Vowels count
// only as the first letter; doubled letters and repeated sounds collapse.
#include "words/soundkey.h"

#include <array>

#include "words/wordindex.h"

namespace words {

namespace {

// Base letters of the accented letters 0x80..0xA7 of code page 850 (437 agrees on the letters).
constexpr std::array<char, 40> kAccented = {
    'c', 'u', 'e', 'a', 'a', 'a', 'a', 'c',  // 80..87
    'e', 'e', 'e', 'i', 'i', 'i', 'a', 'a',  // 88..8F
    'e', 'e', 'e', 'o', 'o', 'o', 'u', 'u',  // 90..97
    'y', 'o', 'u', 'o', 0,   'o', 0,   0,    // 98..9F
    'a', 'i', 'o', 'u', 'n', 'n', 0,   0,    // A0..A7
};

bool IsVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }
bool IsFront(char c) { return c == 'e' || c == 'i' || c == 'y'; }

}  // namespace

unsigned char BaseLetter(unsigned char c) noexcept {
  if (c >= 0x80 && c <= 0xA7 && kAccented[c - 0x80] != 0) {
    return static_cast<unsigned char>(kAccented[c - 0x80]);
  }
  if (c == 0xE1) return 's';
  return FoldByte(c);
}

void SoundKey(std::string_view word, std::string& key) {
  key.clear();
  char s[kMaxWordLength + 4];
  std::size_t n = 0;
  for (unsigned char c : word) {
    const unsigned char b = BaseLetter(c);
    if (b >= 'a' && b <= 'z' && n < kMaxWordLength) s[n++] = static_cast<char>(b);
  }
  if (n == 0) return;
  s[n] = s[n + 1] = s[n + 2] = 0;

  std::size_t i = 0;
  // Silent or changed first letters.
  if (n >= 2) {
    const char a = s[0], b = s[1];
    if ((a == 'k' && b == 'n') || (a == 'g' && b == 'n') || (a == 'p' && b == 'n') ||
        (a == 'w' && b == 'r') || (a == 'p' && b == 's')) {
      i = 1;
    } else if (a == 'w' && b == 'h') {
      s[1] = 'w';
      i = 1;
    }
  }
  if (s[0] == 'x') s[0] = 's';
  if (IsVowel(s[i])) {
    key.push_back('A');
    ++i;
  }

  auto emit = [&key](char code) {
    if (key.empty() || key.back() != code) key.push_back(code);
  };
  for (; i < n; ++i) {
    const char c = s[i];
    const char prev = i > 0 ? s[i - 1] : 0;
    const char next = s[i + 1];
    const char next2 = s[i + 2];
    if (c == prev && c != 'c') continue;
    switch (c) {
      case 'a': case 'e': case 'i': case 'o': case 'u':
        // A vowel between two equal consonant sounds keeps them apart ("mama" is not "ma").
        if (!key.empty() && key.back() != '.') key.push_back('.');
        continue;
      case 'b':
        if (prev == 'm' && next == 0) continue;
        emit('B');
        break;
      case 'c':
        if (next == 'h') {
          emit(prev == 's' ? 'K' : 'X');
          ++i;
        } else if (next == 'i' && next2 == 'a') {
          emit('X');
        } else if (IsFront(next)) {
          if (prev != 's') emit('S');
        } else {
          emit('K');
        }
        break;
      case 'd':
        if (next == 'g' && IsFront(next2)) {
          emit('J');
          ++i;
        } else {
          emit('T');
        }
        break;
      case 'g':
        if (next == 'h') {
          if (i == 0) {
            emit('K');
          } else if (next2 == 0 || !IsVowel(next2)) {
            // "night", "though": silent; "enough" sounds as f, taken as silent too.
          } else {
            emit('K');
          }
          ++i;
        } else if (next == 'n' && (next2 == 0 || (next2 == 'e' && s[i + 3] == 'd'))) {
          // "sign", "signed": silent g.
        } else if (IsFront(next)) {
          emit('J');
        } else {
          emit('K');
        }
        break;
      case 'h':
        if (IsVowel(next) && (prev == 0 || !IsVowel(prev))) emit('H');
        break;
      case 'k':
        if (prev != 'c') emit('K');
        break;
      case 'p':
        if (next == 'h') {
          emit('F');
          ++i;
        } else {
          emit('P');
        }
        break;
      case 'q': emit('K'); break;
      case 's':
        if (next == 'h') {
          emit('X');
          ++i;
        } else if (next == 'i' && (next2 == 'o' || next2 == 'a')) {
          emit('X');
        } else if (next == 'c' && next2 == 'h') {
          emit('S');
          emit('K');
          i += 2;
        } else {
          emit('S');
        }
        break;
      case 't':
        if (next == 'i' && (next2 == 'o' || next2 == 'a')) {
          emit('X');
        } else if (next == 'h') {
          emit('0');
          ++i;
        } else if (next == 'c' && next2 == 'h') {
          // "watch": the t is not heard.
        } else {
          emit('T');
        }
        break;
      case 'v': emit('F'); break;
      case 'w':
        if (IsVowel(next)) emit('W');
        break;
      case 'x':
        emit('K');
        emit('S');
        break;
      case 'y':
        if (IsVowel(next)) emit('Y');
        break;
      case 'z': emit('S'); break;
      default:  // f j l m n r
        emit(static_cast<char>(c - ('a' - 'A')));
        break;
    }
  }
  // Separators only matter between two sounds.
  std::string out;
  out.reserve(key.size());
  for (std::size_t k = 0; k < key.size(); ++k) {
    if (key[k] == '.') {
      if (out.empty() || k + 1 == key.size() || key[k + 1] == '.') continue;
      if (out.back() != key[k + 1]) continue;  // only keep it where it parts equal sounds
    }
    out.push_back(key[k]);
  }
  key.swap(out);
}

}  // namespace words

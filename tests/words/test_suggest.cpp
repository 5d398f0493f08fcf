// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the close-match search on a small word list: typical misspellings find the meant
// word first, scores never rise down the list, stricter exactness gives fewer matches, the
// stop flag ends the search, and empty or over-long words give nothing.
#include "words/suggest.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "words/soundkey.h"

namespace {

// A few hundred everyday words and some look-alikes, with commonness classes.
words::WordIndex MakeIndex() {
  // Common words go in with class 1 and rare look-alikes with class 5; "than" is in both lists,
  // and each Add result is discarded, so nothing here depends on how a repeated Add is handled.
  words::WordIndex index;
  const char* common[] = {
      "the", "and", "have", "that", "with", "this", "from", "they", "which", "their",
      "would", "there", "about", "receive", "believe", "separate", "necessary", "definitely",
      "government", "beginning", "business", "occurred", "until", "tomorrow", "friend",
      "people", "because", "different", "language", "address", "writing", "weird", "really",
      "character", "phonetic", "knowledge", "accommodate", "embarrass", "existence",
      "independent", "library", "February", "restaurant", "rhythm", "sincerely", "truly",
      "don't", "can't", "it's", "its", "Wednesday", "English", "caf\x82", "judgment",
      "argument", "calendar", "conscious", "environment", "height", "immediately",
      "maintenance", "millennium", "neighbor", "occasion", "possession", "publicly",
      "recommend", "referred", "schedule", "success", "surprise", "threshold", "vacuum",
      "whether", "weather", "accept", "except", "affect", "effect", "then", "than", "wear",
      "where", "were", "we're", "lose", "loose", "quite", "quiet", "course", "coarse",
  };
  for (const char* w : common) (void)index.Add(w, 1);
  const char* rare[] = {
      "thee", "than", "hav", "hive", "heave", "receiver", "recede", "relieve", "believer",
      "separates", "seperator", "necessity", "definite", "defiantly", "government's",
      "begging", "busyness", "occur", "untie", "tomorrows", "fiend", "peoples", "becalm",
      "deferent", "languages", "adders", "whiting", "wired", "realty", "charter", "phonemic",
      "knowledgeable", "accommodates", "embargo", "existent", "indent", "librarian",
      "restaurants", "rhyme", "sinecure", "trolly", "dent", "cant", "wend", "Englishes",
      "cafe", "judgments", "calender", "conscience", "environments", "heights", "Fonda",
  };
  for (const char* w : rare) (void)index.Add(w, 5);
  // Compact runs once, after the last Add and before MakeIndex hands the index to any Suggester.
  index.Compact();
  return index;
}

// Find returns its matches best-first (the next test checks that scores never rise), so found[0]
// is the top suggestion; "(none)" stands in for an empty result so that EXPECT_EQ can print it
// like any spelling.
std::string First(words::Suggester& s, const words::WordIndex& index, const char* typo,
                  int exactness = words::kDefaultExactness) {
  const auto& found = s.Find(typo, exactness);
  return found.empty() ? std::string("(none)") : std::string(index.Spelling(found[0].id));
}

TEST(Suggest, TypicalMisspellingsGiveTheWordFirst) {
  const words::WordIndex index = MakeIndex();
  words::Suggester s(index);
  const struct {
    const char* typo;
    const char* want;
  } cases[] = {
      {"teh", "the"},              // swapped letters
      {"recieve", "receive"},      // ie/ei
      {"beleive", "believe"},
      {"seperate", "separate"},    // vowel for vowel
      {"neccessary", "necessary"}, // doubled letter
      {"definately", "definitely"},
      {"goverment", "government"}, // missing letter
      {"begining", "beginning"},   // undoubled letter
      {"buisness", "business"},
      {"occured", "occurred"},
      {"untill", "until"},         // letter too many
      {"tommorow", "tomorrow"},
      {"freind", "friend"},
      {"peopel", "people"},
      {"becuase", "because"},
      {"diffrent", "different"},
      {"langauge", "language"},
      {"adress", "address"},
      {"writting", "writing"},
      {"wierd", "weird"},
      {"realy", "really"},
      {"charachter", "character"},
      {"fonetik", "phonetic"},     // sound-alike
      {"nowledge", "knowledge"},   // silent first letter
      {"acommodate", "accommodate"},
      {"embarass", "embarrass"},
      {"existance", "existence"},
      {"independant", "independent"},
      {"libary", "library"},
      {"Febuary", "February"},
      {"restaraunt", "restaurant"},
      {"rythm", "rhythm"},
      {"sincerly", "sincerely"},
      {"truely", "truly"},
      {"dont", "don't"},           // missing apostrophe
      {"wensday", "Wednesday"},
      {"cafe\x82", "caf\x82"},     // code page 850 letter
      {"THEIR", "their"},          // upper-case typing still matches
  };
  // Each typo must rank its intended word first at the default exactness; the comment on each case
  // names the kind of slip it models.
  for (const auto& c : cases) {
    EXPECT_EQ(First(s, index, c.typo), c.want) << "typed " << c.typo;
  }
}

TEST(Suggest, MatchesKeepTheDictionarySpellingAndScoresNeverRise) {
  const words::WordIndex index = MakeIndex();
  words::Suggester s(index);
  for (const char* typo : {"wendsday", "thier", "recieve", "hte", "enviroment", "wher"}) {
    // Exactness 50 is used as a loose setting so that each typo yields several matches to compare.
    const auto& found = s.Find(typo, 50);
    ASSERT_FALSE(found.empty()) << typo;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_GT(found[i].score, 0) << typo;
      EXPECT_LE(found[i].score, words::kBestScore) << typo;
      if (i > 0) {
        // Ties are allowed; each score may only equal or fall below the score before it.
        EXPECT_LE(found[i].score, found[i - 1].score) << typo << " at " << i;
      }
    }
  }
  // The typo is all lower case, but the match is the index's spelling with its capital W.
  EXPECT_EQ(First(s, index, "wendsday"), "Wednesday");
}

TEST(Suggest, StricterExactnessGivesASubset) {
  const words::WordIndex index = MakeIndex();
  words::Suggester s(index);
  std::size_t loosest = 0, strictest = 0;
  for (const char* typo : {"thier", "recieve", "seperete", "ocasion", "wether", "hav", "acomodatte",
                           "envyronmntt"}) {
    std::vector<std::uint32_t> looser;
    // Exactness climbs in steps of 7 from kMinExactness; each stricter step must return no more
    // ids than the step before it, and only ids that step also returned.
    for (int e = words::kMinExactness; e <= words::kMaxExactness; e += 7) {
      std::vector<std::uint32_t> ids;
      for (const auto& m : s.Find(typo, e)) ids.push_back(m.id);
      if (e > words::kMinExactness) {
        EXPECT_LE(ids.size(), looser.size()) << typo << " at " << e;
        for (std::uint32_t id : ids) {
          EXPECT_NE(std::find(looser.begin(), looser.end(), id), looser.end())
              << typo << " at " << e << ": " << index.Spelling(id);
        }
      }
      // looser always holds the previous step's ids, so each step is compared with its neighbour
      // rather than with the loosest list.
      looser = ids;
    }
    loosest += s.Find(typo, words::kMinExactness).size();
    strictest += s.Find(typo, words::kMaxExactness).size();
  }
  // Summed over the eight typos, the loosest setting must return more than six matches beyond the
  // strictest, so a Suggester that ignored exactness would fail here.
  EXPECT_GT(loosest, strictest + 6) << "exactness must make a difference";
  // Out-of-range exactness is clamped, not refused.
  EXPECT_EQ(s.Find("thier", 10).size(), s.Find("thier", 50).size());
  // The test expects 10 to act like 50 and 500 like 99, meaning out-of-range values are clamped to
  // the ends of the range.
  EXPECT_EQ(s.Find("thier", 500).size(), s.Find("thier", 99).size());
}

TEST(Suggest, LongWordsFarFromEverythingGetAWiderSearch) {
  words::WordIndex index;
  for (const char* w : {"accommodated", "application", "available", "apple", "avail"}) (void)index.Add(w, 1);
  index.Compact();
  words::Suggester s(index);
  words::SuggestWeights off;
  off.longWord = 0;
  // With longWord set to 0, narrow is the control case: the same index without the wider search
  // for long words.
  words::Suggester narrow(index, off);
  // Three edits (and another sound) from the word meant: nothing within two, so the long
  // word is searched again with one edit more.
  for (const auto& [typo, meant] : {std::pair{"accodomated", "accommodated"}, std::pair{"appicaliton", "application"},
                                    std::pair{"avalailble", "available"}}) {
    EXPECT_EQ(First(narrow, index, typo), "(none)") << typo;
    EXPECT_EQ(First(s, index, typo), meant) << typo;
    // Even with the wider search, exactness 95 leaves these three-edit typos with no match.
    EXPECT_EQ(First(s, index, typo, 95), "(none)") << typo << ": not at 90 and above";
  }
  EXPECT_EQ(First(s, index, "aqqzzbble"), "(none)") << "nothing within three edits either";
}

TEST(Suggest, StopFlagEndsTheSearch) {
  const words::WordIndex index = MakeIndex();
  words::Suggester s(index);
  std::vector<std::string> got;
  // The caller's callback raises the flag after two matches; no third arrives.
  bool stop = false;
  // Run reports each match through the callback and returns how many it reported; the stop
  // predicate is the only way the caller can end the search early.
  const std::size_t n = s.Run(
      "thier", 50, [&] { return stop; },
      [&](std::string_view w, std::uint16_t) {
        got.emplace_back(w);
        if (got.size() == 2) stop = true;
      });
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(got.size(), 2u);
  const auto& all = s.Find("thier", 50);
  ASSERT_GE(all.size(), 3u);
  // Because the two reports equal Find's top two, matches are reported best-first, not in the
  // order the walk finds them.
  EXPECT_EQ(got[0], index.Spelling(all[0].id)) << "a stopped caller holds the best matches";
  EXPECT_EQ(got[1], index.Spelling(all[1].id));

  // A flag raised before the search begins ends it during the walk, with nothing reported.
  int polls = 0;
  // The predicate is true from its first call, so the walk must poll at least once and then report
  // nothing.
  std::size_t reported = s.Run(
      "thier", 50, [&] { return ++polls > 0; }, [&](std::string_view, std::uint16_t) {});
  EXPECT_EQ(reported, 0u);
  EXPECT_GT(polls, 0);
}

TEST(Suggest, StopFlagIsPolledDuringALongWalk) {
  words::WordIndex index;
  std::string w;
  // Each i becomes its base-7 digits as letters a to g, least significant first: 0 gives "a", 7
  // gives "ab", 8 gives "bb". No number has a trailing zero digit, so all 30000 words differ and
  // the index is large.
  for (int i = 0; i < 30000; ++i) {
    w.clear();
    for (int v = i; v > 0 || w.empty(); v /= 7) w.push_back(static_cast<char>('a' + v % 7));
    (void)index.Add(w);
  }
  words::Suggester s(index);
  int polls = 0;
  // The predicate is true only from its second call; exactly two polls and no matches show that
  // the walk polls more than once and stops at the first true.
  const auto& found = s.Find("abcdefa", 50, [&] { return ++polls >= 2; });
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(polls, 2) << "the walk stops at the first poll that sees the flag";
}

TEST(Suggest, EmptyOverLongAndUnknownWords) {
  const words::WordIndex index = MakeIndex();
  words::Suggester s(index);
  EXPECT_TRUE(s.Find("", 50).empty());
  // One letter over kMaxWordLength yields nothing; the word of exactly kMaxWordLength 'e's is also
  // expected to match nothing.
  EXPECT_TRUE(s.Find(std::string(words::kMaxWordLength + 1, 'e'), 50).empty());
  EXPECT_TRUE(s.Find(std::string(words::kMaxWordLength, 'e'), 50).empty());
  EXPECT_TRUE(s.Find("zzzzqqqxxx", 50).empty());
  EXPECT_TRUE(s.Find("'''", 50).empty());
  // A default-constructed stop predicate is accepted, and the callback fails the test if the empty
  // word reports any match.
  EXPECT_EQ(s.Run("", 75, {}, [](std::string_view, std::uint16_t) { FAIL(); }), 0u);
  const words::WordIndex empty;
  words::Suggester none(empty);
  // A Suggester over an index with no words finds nothing, even for a common word.
  EXPECT_TRUE(none.Find("the", 50).empty());
}

TEST(Suggest, RemovedWordsAreNotSuggested) {
  words::WordIndex index = MakeIndex();
  ASSERT_TRUE(index.Remove("receive"));
  words::Suggester s(index);
  for (const auto& m : s.Find("recieve", 50)) EXPECT_NE(index.Spelling(m.id), "receive");
  // s was built while "receive" was removed; after the word is added back, the same Suggester
  // suggests it first, with no new Suggester needed.
  EXPECT_NE(index.Add("receive", 1), words::WordIndex::kNoWord);
  EXPECT_EQ(First(s, index, "recieve"), "receive");
}

TEST(SoundKey, SpellingsOfOneSoundShareAKey) {
  const struct {
    const char* a;
    const char* b;
  } same[] = {{"fonetik", "phonetic"}, {"nowledge", "knowledge"}, {"rite", "write"},
              {"nashun", "nation"},    {"filosofy", "philosophy"}, {"kat", "cat"},
              {"ekspres", "express"}};
  std::string ka, kb;
  for (const auto& p : same) {
    // SoundKey fills the string passed to it; the same two strings are reused for every pair.
    words::SoundKey(p.a, ka);
    words::SoundKey(p.b, kb);
    EXPECT_EQ(ka, kb) << p.a << " / " << p.b;
    EXPECT_FALSE(ka.empty());
  }
  words::SoundKey("cat", ka);
  words::SoundKey("dog", kb);
  EXPECT_NE(ka, kb);
  words::SoundKey("''", ka);
  // A word of apostrophes only has no sounds and gets an empty key.
  EXPECT_TRUE(ka.empty());
}

}  // namespace

// ---- languages ----

TEST(Languages, DictionaryNames) {
  struct Case {
    const char* path;
    const char* code;
  } cases[] = {
      {"orthovig.dct", "en"},        {"/usr/share/orthovigil/dict/de.dct", "de"},
      {"fr.dct", "fr"},              {"dict/en_GB.dct", "en"},
      {"de_CH.dct", "de"},           {"nb.dct", "no"},
      {"xx.dct", "en"},              {"german.dct", "en"},
      {"De.dct", "en"},              {"/a/de.dir/orthovig.dct", "en"},
  };
  for (const auto& c : cases) {
    // The table shows that only the file name counts, not its folders: a known lower-case stem
    // gives its code, a region suffix is dropped (en_GB gives en), nb maps to no, and an unknown,
    // capitalised or long name falls back to en.
    EXPECT_EQ(words::LanguageOfDictionary(c.path).code, c.code) << c.path;
  }
}

// German: spelled-out umlauts and sharp s are cheap, and so are the keys next to each other
// on a German keyboard (z between t and u there), while English keeps its own keyboard and
// its costs.
TEST(Languages, GermanCosts) {
  words::WordIndex index;
  // The words are code page 850 bytes; a literal is split after an escape that a hex digit follows
  // (e, d), or that digit would be read into the escape.
  const char* list[] = {"stra\xE1" "e", "\x84pfel", "m\x81" "de", "zeit", "zahl", "yacht"};
  for (const char* w : list) (void)index.Add(w, 1);
  index.Compact();
  const words::LanguageRules& de = words::LanguageFor("de");
  // german gets the weights and rules for "de"; english uses the Suggester defaults, as the other
  // tests do.
  words::Suggester german(index, words::WeightsFor(de), de);
  words::Suggester english(index);

  EXPECT_LT(german.EditCost("strasse", "stra\xE1" "e"), english.EditCost("strasse", "stra\xE1" "e"));
  // Spelling out a special letter must cost at most 20 under the German rules.
  EXPECT_LE(german.EditCost("aepfel", "\x84pfel"), 20);
  EXPECT_LE(german.EditCost("muede", "m\x81" "de"), 20);
  EXPECT_LT(german.EditCost("tahl", "zahl"), english.EditCost("tahl", "zahl"));
  // The y/z swap is expected to cost the same under both rules; only t next to z is expected to be
  // cheaper in German.
  EXPECT_EQ(german.EditCost("yahl", "zahl"), english.EditCost("yahl", "zahl"));

  // The first match of the spelled-out and accent-less forms is the German word.
  struct Case {
    const char* typo;
    const char* want;
  } cases[] = {
      {"strasse", "stra\xE1" "e"}, {"Aepfel", "\x84pfel"}, {"mude", "m\x81" "de"},
      {"tahl", "zahl"},
  };
  for (const auto& c : cases) {
    // At the default exactness, each spelled-out, accent-less or neighbour-key typo must rank the
    // German spelling first.
    const auto& found = german.Find(c.typo, words::kDefaultExactness);
    ASSERT_FALSE(found.empty()) << c.typo;
    EXPECT_EQ(index.Spelling(found[0].id), c.want) << c.typo;
  }
}

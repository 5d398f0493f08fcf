// SPDX-License-Identifier: GPL-3.0-or-later
// Files held whole in memory (ImageFileOpen): reads and writes served from the image, the
// file untouched until the close writes the changes back in one pass, and a tree made
// through them byte for byte the tree made through plain files.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "dictionary/fileio.h"
#include "dictionary/treefile.h"
#include "dictionary/wordcode.h"
#include "testing/tempdir.h"

namespace dictionary {
namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Seeks to offset, reads up to size bytes and keeps only what Read delivered. A short read shrinks
// the result: offset 7 in a 10-byte file gives 3 bytes. A failed read returns "<failed>", so the
// mismatch shows in the test output.
std::string ReadAt(FileIo& f, int64_t offset, int64_t size) {
  std::string out(static_cast<size_t>(size), '\0');
  EXPECT_EQ(f.Seek(offset), offset);
  const int64_t n = f.Read(out.data(), size);
  if (n < 0) return "<failed>";
  out.resize(static_cast<size_t>(n));
  return out;
}

// Succeeds only when the seek lands exactly on offset and Write takes every byte. An empty string
// counts as a full write of zero bytes.
bool WriteAt(FileIo& f, int64_t offset, const std::string& bytes) {
  return f.Seek(offset) == offset && f.Write(bytes.data(), static_cast<int64_t>(bytes.size())) ==
                                         static_cast<int64_t>(bytes.size());
}

TEST(ImageFile, ReadsAreServedLikeTheFileAndShortAtItsEnd) {
  TempDir dir;
  const auto path = dir.File("f");
  ASSERT_TRUE(WriteFile(path, "0123456789"));
  auto f = ImageFileOpen(path.string(), FileMode::kReadOnly);
  ASSERT_TRUE(f);
  EXPECT_EQ(ReadAt(*f, 0, 4), "0123");
  EXPECT_EQ(ReadAt(*f, 7, 10), "789") << "short at the end";
  EXPECT_EQ(ReadAt(*f, 20, 4), "") << "past the end";
  // A negative seek is refused with -1, and the following seek to 3 still sets the position.
  EXPECT_EQ(f->Seek(-1), -1);
  EXPECT_EQ(f->Seek(3), 3);
  char c[2];
  ASSERT_EQ(f->Read(c, 2), 2);
  EXPECT_EQ(std::string(c, 2), "34") << "reads go on where the last one ended";
  EXPECT_EQ(f->Write("x", 1), -1) << "read-only";
  // The refused write leaves EBADF as the last OS error, as a read-only descriptor would.
  EXPECT_EQ(FileLastOsError(), EBADF);
  EXPECT_TRUE(f->Close());
  EXPECT_EQ(ReadFile(path), "0123456789");
}

TEST(ImageFile, WritesReachTheFileOnlyAtTheClose) {
  TempDir dir;
  const auto path = dir.File("f");
  ASSERT_TRUE(WriteFile(path, "abcdefgh"));
  auto f = ImageFileOpen(path.string(), FileMode::kReadWrite);
  ASSERT_TRUE(f);
  ASSERT_TRUE(WriteAt(*f, 2, "XY"));
  ASSERT_TRUE(WriteAt(*f, 30, "")) << "nothing written past the end: nothing grows";
  EXPECT_EQ(ReadAt(*f, 8, 4), "");
  // The image is 8 bytes long, so bytes 8 to 11 are zero-filled and the image grows to 8 + 4 + 3 =
  // 15 bytes.
  ASSERT_TRUE(WriteAt(*f, 12, "end")) << "past the end: the gap reads as zeros";
  EXPECT_EQ(ReadAt(*f, 0, 15), std::string("abXYefgh\0\0\0\0end", 15));
  EXPECT_EQ(ReadFile(path), "abcdefgh") << "the file keeps its bytes while open";
  EXPECT_TRUE(f->Close());
  EXPECT_EQ(ReadFile(path), std::string("abXYefgh\0\0\0\0end", 15));
  EXPECT_TRUE(f->Close()) << "a second close does nothing";

  // Without Close, the destructor writes back.
  {
    auto g = ImageFileOpen(path.string(), FileMode::kReadWrite);
    ASSERT_TRUE(g);
    ASSERT_TRUE(WriteAt(*g, 0, "Z"));
  }
  // Only the first byte is checked, since the rest is what the earlier Close wrote back.
  EXPECT_EQ(ReadFile(path)[0], 'Z');
}

TEST(ImageFile, CreateTruncatesAndAMissingFileFails) {
  TempDir dir;
  const auto path = dir.File("f");
  ASSERT_TRUE(WriteFile(path, "old contents"));
  // kCreate empties the existing file at open, so a read at offset 0 returns nothing.
  auto f = ImageFileOpen(path.string(), FileMode::kCreate);
  ASSERT_TRUE(f);
  EXPECT_EQ(ReadAt(*f, 0, 4), "");
  ASSERT_TRUE(WriteAt(*f, 0, "new"));
  EXPECT_TRUE(f->Close());
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_FALSE(ImageFileOpen(dir.File("missing").string(), FileMode::kReadWrite));
  EXPECT_EQ(FileLastOsError(), ENOENT);
}

// The same words inserted through plain files and through images give the same bytes, for
// a new dictionary and for one that grows from an existing file.
TEST(ImageFile, TreeBytesAreThoseOfPlainFiles) {
  TempDir dir;
  std::vector<std::string> words;
  for (int i = 0; i < 6000; ++i) {
    std::string w;
    // Spells n = i * 7919 % 100003 + 1 in base 7, with digit k mapped to 'a' + 3k. For i = 1, n =
    // 7920 has digits 3, 4, 0, 2, 3 from the lowest up, giving "jmagj".
    for (int n = i * 7919 % 100003 + 1; n > 0; n /= 7) w += static_cast<char>('a' + n % 7 * 3);
    words.push_back(w);
  }
  auto build = [&](const std::string& name, bool image) {
    // The returned opener is restored at the end of the build, so the second build and later tests
    // see the opener that was set before.
    const FileOpener previous = SetFileOpener(image ? FileOpener(ImageFileOpen) : FileOpener());
    EXPECT_EQ(TreeInit(5, 512), 1);
    for (int round = 0; round < 2; ++round) {  // created, then reopened and grown
      const std::string path = dir.File(name).string();
      // Round 0 creates the file and takes the even-indexed words. Round 1 reopens it and adds the
      // odd-indexed ones, so the file also grows from existing bytes.
      TreeHandle h = round == 0 ? TreeCreate(path, nullptr, 512) : TreeOpen(path, true, nullptr);
      EXPECT_NE(h, TreeHandle::kNone);
      for (size_t i = static_cast<size_t>(round); i < words.size(); i += 2) {
        std::string stem = words[i];
        const uint8_t code = EncodeWord(stem);
        uint8_t data = code;
        // The generator can repeat a word, so a word already found under its code is skipped
        // rather than made to fail the insert.
        if (TreeFind(h, stem, &data) != kTreeFound) {
          EXPECT_EQ(TreeInsert(h, stem, code), 1) << words[i];
        }
      }
      EXPECT_EQ(TreeClose(h), 1);
    }
    EXPECT_EQ(TreeShutdown(), 1);
    SetFileOpener(previous);
    return ReadFile(dir.File(name));
  };
  const std::string plain = build("plain.dct", false);
  const std::string image = build("image.dct", true);
  // More than 100 pages of 512 bytes, so the buffer pool of 5 must read and write pages many
  // times.
  EXPECT_GT(plain.size(), 100u * 512u) << "enough words for many page reads and writes";
  EXPECT_TRUE(plain == image) << "sizes " << plain.size() << " and " << image.size();
  // Besides matching the plain bytes, the image-built file must pass the full format check with no
  // findings.
  EXPECT_EQ(CheckTreeFile(dir.File("image.dct").string()), std::vector<std::string>{});
}

}  // namespace
}  // namespace dictionary

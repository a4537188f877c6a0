/*
 * Checks how a list of Vorbis comments is read as a tag of unified keys, and how edits under those
 * keys are applied back to the list. Reading groups comments by key and splits counts such as
 * 02/10 into two fields; editing joins them again and leaves the comments of other keys alone. The
 * tests work on values in memory and compare whole lists, so order is checked along with content.
 * Key rules and picture replacement have tests of their own.
 */
#include "formats/ogg/vorbiswholetag.h"

#include <gtest/gtest.h>

#include "formats/ogg/vorbiskeys.h"

namespace {

// The vendor and the trailing byte take part in the comparisons of whole values, so an edit that
// dropped either would fail.
VorbisComments commentsOf(std::vector<std::string> list) { return {"vendor", std::move(list), {1}}; }

TEST(VorbisWholeTag, ReadsEveryTextCommentUnderItsUnifiedKey) {
  const VorbisComments comments = commentsOf({
      "title=T", "Album Artist=first", "ARTIST=a", "ALBUMARTIST=second", "artist=b", "TOTALDISCS=3",
      "DESCRIPTION=d", "COMMENT=c", "my own key=mine", "METADATA_BLOCK_PICTURE=AAAA", "COVERART=AAAA",
      "no name at all", "=nameless", "DISCNUMBER=1", "tracknumber=02/10", "BPM=",
  });
  // A key stands where its first comment did: Album Artist and ALBUMARTIST join at the earlier
  // place. Picture comments, COVERART and strings without a name are left out, while "BPM=" counts
  // as one empty value.
  const std::vector<TagField> expected = {
      {"TITLE", {"T"}},         {"ALBUMARTIST", {"first", "second"}}, {"ARTIST", {"a", "b"}},
      {"DISCTOTAL", {"3"}},     {"DESCRIPTION", {"d"}},               {"COMMENT", {"c"}},
      {"MY OWN KEY", {"mine"}}, {"DISCNUMBER", {"1"}},                {"TRACKNUMBER", {"02"}},
      {"TRACKTOTAL", {"10"}},   {"BPM", {""}},
  };
  EXPECT_EQ(vorbisCommentsTag(comments).fields, expected);
}

struct CountCase {
  const char* what;
  std::vector<std::string> comments;
  std::vector<TagField> expected;
};

class VorbisCountReading : public testing::TestWithParam<CountCase> {};

TEST_P(VorbisCountReading, SplitsANumberFromItsTotal) {
  EXPECT_EQ(vorbisCommentsTag(commentsOf(GetParam().comments)).fields, GetParam().expected) << GetParam().what;
}

// A separate total beats the one behind the slash, so 3/12 with TOTALTRACKS=11 gives 11. "4/"
// yields no total field, and A1 passes through unsplit. Tests are named by index because the
// descriptions contain blanks, which test names may not.
INSTANTIATE_TEST_SUITE_P(
    Cases, VorbisCountReading,
    testing::Values(
        CountCase{"total behind the number", {"DISCNUMBER=1/2"}, {{"DISCNUMBER", {"1"}}, {"DISCTOTAL", {"2"}}}},
        CountCase{"a total of its own wins",
                  {"TRACKNUMBER=3/12", "TOTALTRACKS=11"},
                  {{"TRACKNUMBER", {"3"}}, {"TRACKTOTAL", {"11"}}}},
        CountCase{"blanks around the slash", {"TRACKNUMBER= 4 / 9 "}, {{"TRACKNUMBER", {"4"}}, {"TRACKTOTAL", {"9"}}}},
        CountCase{"an empty total is none", {"TRACKNUMBER=4/"}, {{"TRACKNUMBER", {"4"}}}},
        CountCase{"not a count: kept as it is", {"TRACKNUMBER=A1"}, {{"TRACKNUMBER", {"A1"}}}}),
    [](const auto& info) { return std::to_string(info.index); });

// before and after are full lists in order, and the changes are applied in one call. A change with
// an empty value list means removal.
struct EditCase {
  const char* what;
  std::vector<std::string> before;
  std::vector<TagField> changes;
  std::vector<std::string> after;
};

class VorbisFieldEdit : public testing::TestWithParam<EditCase> {};

TEST_P(VorbisFieldEdit, ChangesOnlyTheCommentsOfTheNamedKeys) {
  VorbisComments comments = commentsOf(GetParam().before);
  applyVorbisFieldChanges(comments, GetParam().changes);
  EXPECT_EQ(comments, commentsOf(GetParam().after)) << GetParam().what;
}

// Written names are the unified ones, so totaltracks=9 changed to 8 becomes TRACKTOTAL=8. From
// 02/10, removing the number leaves TRACKTOTAL=10 in the same place, and removing the total leaves
// 02. When both change, the total is listed first, yet the result is 7/9. A total in a comment of
// its own is not joined to the number. In the last case the single byte e9 becomes the two bytes
// c3 a9.
INSTANTIATE_TEST_SUITE_P(
    Cases, VorbisFieldEdit,
    testing::Values(
        EditCase{"in place of the first, the others of the key gone",
                 {"TITLE=t", "Album Artist=x", "X=1", "albumartist=y"},
                 {{"ALBUMARTIST", {"z"}}},
                 {"TITLE=t", "ALBUMARTIST=z", "X=1"}},
        EditCase{"another spelling of the key edits its comments",
                 {"ALBUMARTIST=x", "totaltracks=9"},
                 {{"Album Artist", {"y"}}, {"TOTALTRACKS", {"8"}}},
                 {"ALBUMARTIST=y", "TRACKTOTAL=8"}},
        EditCase{"several values, one comment each",
                 {"ARTIST=x", "T=t"},
                 {{"ARTIST", {"a", "b", "c"}}},
                 {"ARTIST=a", "ARTIST=b", "ARTIST=c", "T=t"}},
        EditCase{"a new key at the end", {"A=1", "B=2"}, {{"MOOD", {"calm"}}}, {"A=1", "B=2", "MOOD=calm"}},
        EditCase{"no values, or only empty ones, remove",
                 {"A=1", "COMPOSER=c", "B=2", "COMPOSER=d", "LYRICIST=l"},
                 {{"COMPOSER", {}}, {"LYRICIST", {""}}},
                 {"A=1", "B=2"}},
        EditCase{"COMMENT is not DESCRIPTION",
                 {"DESCRIPTION=d", "COMMENT=old"},
                 {{"COMMENT", {"new"}}},
                 {"DESCRIPTION=d", "COMMENT=new"}},
        EditCase{"a number keeps the total behind it",
                 {"TITLE=t", "TRACKNUMBER=02/10", "X=y"},
                 {{"TRACKNUMBER", {"5"}}},
                 {"TITLE=t", "TRACKNUMBER=5/10", "X=y"}},
        EditCase{"a total goes behind the number it shares", {"DISCNUMBER=1/2"}, {{"DISCTOTAL", {"3"}}}, {"DISCNUMBER=1/3"}},
        EditCase{"a total removed from behind its number", {"TRACKNUMBER=02/10"}, {{"TRACKTOTAL", {}}}, {"TRACKNUMBER=02"}},
        EditCase{"a number removed leaves its total in its place",
                 {"A=1", "TRACKNUMBER=02/10", "B=2"},
                 {{"TRACKNUMBER", {}}},
                 {"A=1", "TRACKTOTAL=10", "B=2"}},
        EditCase{"both at once", {"TRACKNUMBER=02/10"}, {{"TRACKTOTAL", {"9"}}, {"TRACKNUMBER", {"7"}}}, {"TRACKNUMBER=7/9"}},
        EditCase{"a number typed with its own total keeps that one",
                 {"TRACKNUMBER=02/10"},
                 {{"TRACKNUMBER", {"5/12"}}},
                 {"TRACKNUMBER=5/12"}},
        EditCase{"a total of its own stays apart",
                 {"TRACKNUMBER=2", "TOTALTRACKS=10"},
                 {{"TRACKNUMBER", {"5"}}, {"TRACKTOTAL", {"12"}}},
                 {"TRACKNUMBER=5", "TRACKTOTAL=12"}},
        EditCase{"a total without a number to share", {"TITLE=t"}, {{"TRACKTOTAL", {"10"}}}, {"TITLE=t", "TRACKTOTAL=10"}},
        EditCase{"pictures, old covers and strings without a name stay",
                 {"METADATA_BLOCK_PICTURE=AAAA", "COVERART=BBBB", "stray", "=x"},
                 {{"TITLE", {"t"}}},
                 {"METADATA_BLOCK_PICTURE=AAAA", "COVERART=BBBB", "stray", "=x", "TITLE=t"}},
        EditCase{"text that is not UTF-8 is written as UTF-8", {}, {{"TITLE", {"caf\xe9"}}}, {"TITLE=caf\xc3\xa9"}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(VorbisWholeTag, AKeyMustBeACommentName) {
  struct KeyCase {
    std::string key;
    bool stored;
  };
  // The accepted range ends at "}" (0x7D): "~" (0x7E), the tab and non-ASCII bytes are refused, as
  // is "=", which would end the name early. The two cover names are plain ASCII but refused too,
  // since reading does not report them as text fields.
  for (const KeyCase& c : {KeyCase{"MY OWN KEY", true}, KeyCase{"A}", true}, KeyCase{"TRACKTOTAL", true},
                           KeyCase{"", false}, KeyCase{"A=B", false}, KeyCase{"TAB\t", false}, KeyCase{"A~", false},
                           KeyCase{"\xc3\x9c", false}, KeyCase{"METADATA_BLOCK_PICTURE", false},
                           KeyCase{"COVERART", false}}) {
    EXPECT_EQ(vorbisStoresKey(c.key), c.stored) << c.key;
    TagEdit edit;
    edit.changes = {{c.key, {"v"}}};
    // Both checks have to agree, or an edit could be accepted with a key that cannot be stored.
    EXPECT_EQ(vorbisCommentsTake(edit), c.stored) << c.key;
  }
}

TEST(VorbisWholeTag, PicturesGivenReplaceThoseThatCanBeRead) {
  Picture front;
  // The type keeps its default, which RemoveShown below treats as the front cover: it takes this
  // picture although back comes first.
  front.mimeType = "image/png";
  front.data = ByteBuffer(10, 1);
  Picture back = front;
  back.type = 4;
  back.data = ByteBuffer(5, 2);
  VorbisComments comments = commentsOf({"TITLE=t", vorbisPictureComment(front), "METADATA_BLOCK_PICTURE=broken", "X=y"});
  EXPECT_EQ(vorbisCommentsWholeTag(comments).pictures, std::vector<Picture>{front});

  TagEdit edit;
  edit.pictures = std::vector<Picture>{back, front};
  applyVorbisTagEdit(comments, edit);
  // The new pictures go where the readable one stood, in the order given. The broken comment was
  // not among the pictures read, so it is kept.
  EXPECT_EQ(comments.comments, (std::vector<std::string>{"TITLE=t", vorbisPictureComment(back), vorbisPictureComment(front),
                                                          "METADATA_BLOCK_PICTURE=broken", "X=y"}));
  // Without pictures given, the panel's cover change applies.
  edit.pictures.reset();
  edit.cover.action = PictureEdit::Action::RemoveShown;
  applyVorbisTagEdit(comments, edit);
  EXPECT_EQ(vorbisCommentsWholeTag(comments).pictures, std::vector<Picture>{back});
  edit.pictures = std::vector<Picture>{};
  applyVorbisTagEdit(comments, edit);
  // A list that is set but empty removes the readable pictures; the broken one survives this as
  // well.
  EXPECT_EQ(comments.comments, (std::vector<std::string>{"TITLE=t", "METADATA_BLOCK_PICTURE=broken", "X=y"}));
}

}  // namespace

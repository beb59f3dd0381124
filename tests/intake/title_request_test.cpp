/*
 * Checks how a submitted form becomes track metadata and how a password is read from what a source
 * sends. Each form string passes through parse_form and then title_from_form, and the resulting
 * pairs are compared, order included. The password cases call their functions directly and share
 * no state with the form cases.
 */
#include "intake/title_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "intake/credentials.h"

namespace spinwatch::intake {
namespace {

TEST(TitleRequest, FieldsBecomeOneTrack) {
  struct Case {
    std::string form;
    // An absent list means the form named no track. That differs from a track with an empty title:
    // `song=` gives one pair with empty text, while a form holding just mode and mount gives
    // nullopt.
    std::optional<MetadataList> track;
  };
  const std::vector<Case> cases = {
      {"mode=updinfo&song=Artist%20-%20Title",
       MetadataList{{"artist", "Artist"}, {"title", "Title"}}},
      // Split at the first " - " only; "+" is a blank.
      {"song=A+-+B+-+C", MetadataList{{"artist", "A"}, {"title", "B - C"}}},
      {"song=No%20dash-here", MetadataList{{"title", "No dash-here"}}},
      {"song=", MetadataList{{"title", ""}}},
      {"artist=Solo&title=Piece", MetadataList{{"artist", "Solo"}, {"title", "Piece"}}},
      {"title=Only", MetadataList{{"title", "Only"}}},
      // song wins over artist and title.
      {"artist=X&song=S%20-%20T", MetadataList{{"artist", "S"}, {"title", "T"}}},
      // A "%" without two hex digits stays as it is.
      {"song=100%&x=%4", MetadataList{{"title", "100%"}}},
      {"mode=updinfo&mount=/live", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(title_from_form(parse_form(c.form)), c.track) << c.form;
}

TEST(TitleRequest, TextIsUtf8WhenItIsOrSaysSoLatin1Otherwise) {
  struct Case {
    std::string form, title;
  };
  // The byte E9 alone is not valid UTF-8, so without a charset it is read as Latin-1, U+00E9, and
  // comes out as the two bytes C3 A9.
  const std::vector<Case> cases = {
      {"song=Caf%C3%A9", "Caf\xc3\xa9"},                     // valid UTF-8
      {"song=Caf%E9", "Caf\xc3\xa9"},                        // Latin-1
      {"song=Caf%C3%A9&charset=ISO-8859-1", "Caf\xc3\xa9"},  // valid UTF-8 stays
      {"song=Caf%E9&charset=utf-8", "Caf\xef\xbf\xbd"},      // says UTF-8: bad byte replaced
      {"song=%FF%FE&charset=UTF8", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"song=%C0", "\xc3\x80"},
  };
  for (const Case& c : cases) {
    const std::optional<MetadataList> track = title_from_form(parse_form(c.form));
    ASSERT_TRUE(track) << c.form;
    // The title is the last pair with or without an artist before it, so back() finds it.
    EXPECT_EQ(track->back().second, c.title) << c.form;
  }
}

TEST(Credentials, BasicAuthAndShoutcastLinesCarryThePassword) {
  EXPECT_EQ(basic_password("Basic c291cmNlOnB3"), "pw");          // source:pw
  // The scheme's case and extra blanks do not matter, and the split is at the first colon, so a
  // password may contain colons itself.
  EXPECT_EQ(basic_password("basic   ZGo6cDpx"), "p:q");           // dj:p:q
  EXPECT_EQ(basic_password("Basic Og=="), "");                    // ":"
  // Without a colon there is no password, which is not the same as the empty password of the case
  // above.
  EXPECT_EQ(basic_password("Basic bm9jb2xvbg=="), std::nullopt);  // "nocolon"
  EXPECT_EQ(basic_password("Bearer c291cmNlOnB3"), std::nullopt);
  EXPECT_EQ(basic_password("Basic !!!"), std::nullopt);
  EXPECT_EQ(basic_password("Basic"), std::nullopt);

  EXPECT_TRUE(icy_line_names("pw", "pw"));
  EXPECT_TRUE(icy_line_names("dj:pw", "pw"));
  // Text after the password, here `:#2`, does not prevent a match, but the password itself must
  // match whole: `pwx` fails, and so does the shorter `p` below.
  EXPECT_TRUE(icy_line_names("pw:#2", "pw"));
  EXPECT_FALSE(icy_line_names("pwx", "pw"));
  EXPECT_FALSE(icy_line_names("", "pw"));
  EXPECT_FALSE(icy_line_names("pw:#", "p"));
}

}  // namespace
}  // namespace spinwatch::intake

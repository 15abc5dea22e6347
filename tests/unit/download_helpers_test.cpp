#include <gtest/gtest.h>

#include <string>

#include "engine/download_scan.h"
#include "engine/page_address.h"
#include "engine/page_download.h"
#include "tests/support/test_environment.h"

namespace {

struct ProgressCase {
  int64_t received;
  bool hasDeclared;
  int64_t declared;
  const char* expected;
};

TEST(ProgressText, CountAndTruncatedPercentage) {
  const ProgressCase cases[] = {
      {29, true, 100, "29 ﾊﾞｲﾄ(28%)"},  // 28.999... in double precision
      {50, true, 100, "50 ﾊﾞｲﾄ(50%)"},
      {2048, true, 4096, "2048 ﾊﾞｲﾄ(50%)"},
      {2048, false, 0, "2048 ﾊﾞｲﾄ"},
      {1024, true, 0, "1024 ﾊﾞｲﾄ"},  // a declared 0 divides by nothing
      {150, true, 100, "150 ﾊﾞｲﾄ(150%)"},
      {1, true, 3, "1 ﾊﾞｲﾄ(33%)"},
      {5000000000LL, true, 10000000000LL, "5000000000 ﾊﾞｲﾄ(50%)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatProgressText(c.received, c.hasDeclared, c.declared), c.expected)
        << c.received << " of " << c.declared;
}

struct CredentialsCase {
  const char* address;
  const char* user;
  const char* password;
  const char* expected;
};

TEST(CredentialsAddress, EncodedIntoThePageAddressOnce) {
  const CredentialsCase cases[] = {
      {"http://server/dir/page.html", "id", "pw", "http://id:pw@server/dir/page.html"},
      {"http://server/dir/", "id", "pw", "http://id:pw@server/dir/"},
      {"http://server", "id", "pw", "http://id:pw@server"},
      // Characters that would move the host stay inside the user information.
      {"http://server/", "a:b", "p:@/#?x", "http://a%3Ab:p%3A%40%2F%23%3Fx@server/"},
      {"http://server/", "evil.example/", "@", "http://evil.example%2F:%40@server/"},
      {"http://server/", "", "", "http://:@server/"},
      {"http://server/", "名前", "~-._", "http://%E5%90%8D%E5%89%8D:~-._@server/"},
      // A second prompt replaces the earlier credentials.
      {"http://old:secret@server/p.html", "new", "pw", "http://new:pw@server/p.html"},
      {"http://a@b:c@server:8080/", "id", "pw", "http://id:pw@server:8080/"},
      // An "@" after the host is not user information.
      {"http://server/a@b.html", "id", "pw", "http://id:pw@server/a@b.html"},
      {"http://server?q=a@b", "id", "pw", "http://id:pw@server?q=a@b"},
      {"ftp://files.example/pub/", "id", "pw", "ftp://id:pw@files.example/pub/"},
      // Without a scheme, completed as the download completes it; a "://"
      // or ":" further on is no scheme.
      {"server/page.html", "id", "pw", "http://id:pw@server/page.html"},
      {"server/a?next=http://other/", "id", "pw", "http://id:pw@server/a?next=http://other/"},
      {"server:8080/a", "id", "pw", "http://id:pw@server:8080/a"},
      {"old:secret@server", "id", "pw", "http://id:pw@server"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AddressWithCredentials(c.address, c.user, c.password), c.expected) << c.address;
}

TEST(CredentialsAddress, RepeatedPromptsNeverStack) {
  std::string address = "http://server/dir/page.html";
  for (int i = 0; i < 3; ++i) address = AddressWithCredentials(address, "id", "p@ss");
  EXPECT_EQ(address, "http://id:p%40ss@server/dir/page.html");
}

TEST(BaseAddress, UpToTheLastSlash) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://server/dir/page.html", "http://server/dir/"},
      {"http://server/dir/", "http://server/dir/"},
      {"http://server", "http://"},
      {"server", ""},
      {"", ""},
      {"http://server/ディレクトリ/ページ.html", "http://server/ディレクトリ/"},
      {"http://server/dir/page.cgi?a=b/c", "http://server/dir/page.cgi?a=b/"},
      {"http://id:pass@server/dir/page.html", "http://server/dir/"},
      {"http://id:p@ss@server/", "http://server/"},
      {"http://server/dir/a@b/", "http://server/dir/a@b/"},
      {"server/a?next=http://x@y/", "server/a?next=http://x@y/"},
  };
  for (const auto& [address, base] : cases) EXPECT_EQ(BaseAddressOf(address), base) << address;
}

// A Ctrl-Z ends the page's text for good, as it ends a text-mode read of the
// stored page: nothing fed after it is scanned, however it is split.
TEST(DownloadScan, NothingAfterACtrlZIsScanned) {
  testing_support::TestEnvironment env;
  const std::string linkList = env.Path("links.tmp");
  DownloadScan scan;
  ASSERT_TRUE(scan.Open(linkList));
  const std::string fed[] = {"<a href=a.jpg>", "\x1A<a href=b.jpg>", "<a href=c.jpg>",
                             "\n<a href=d.jpg>\n"};
  for (const std::string& bytes : fed) scan.Feed(bytes.data(), bytes.size());
  ASSERT_TRUE(scan.Close());
  EXPECT_EQ(testing_support::ReadBytes(linkList), "a.jpg\r\n");
}

}  // namespace

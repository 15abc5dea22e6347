// DownloadPage against a real server on loopback.
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#endif

#include <string>
#include <vector>

#include "tests/net/net_fixture.h"

namespace net_tests {
namespace {

using test::HttpRoute;
using testing_support::ReadBytes;

constexpr unsigned kError = 16;
constexpr unsigned kWarning = 48;
const Shown kIncompleteWarning{"ﾌｧｲﾙが正常に読み込めませんでした。", "警告", kWarning};

#ifndef _WIN32  // no file size limit for a process on Windows
// While it lives, files of this process cannot grow past `bytes`: a write
// beyond fails as on a full disk (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    m_saved = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    m_set = m_saved && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    if (m_saved) ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Set() const { return m_set; }

 private:
  rlimit m_old{};
  bool m_saved = false;
  bool m_set = false;
  void (*m_oldHandler)(int) = SIG_DFL;
};
#endif

HttpRoute Short(std::string body, size_t declared) {
  HttpRoute route = HttpRoute::Page(200, std::move(body));
  route.declaredLength = declared;
  return route;
}

HttpRoute Cut(HttpRoute::Framing framing, HttpRoute::Cut cut, size_t after) {
  HttpRoute route = HttpRoute::Page(200, std::string(100, 'x'));
  route.framing = framing;
  route.cut = cut;
  route.cutAfter = after;
  return route;
}

HttpRoute Chunked(std::string body) {
  HttpRoute route = HttpRoute::Page(200, std::move(body));
  route.framing = HttpRoute::Framing::kChunked;
  route.chunkSize = 300;
  return route;
}

struct AnswerCase {
  const char* name;
  HttpRoute route;
  int expectedResult;
  std::string expectedPage;  // the scratch file's bytes
  std::vector<Shown> expectedMessages;
  std::string expectedLastStatus;
};

class PageAnswers : public LoopbackTest {};

TEST_F(PageAnswers, DispatchOnTheFinalStatus) {
  const std::string k404 =
      "指定されたファイルが存在しません。\nアドレスをよく確かめてからもう一度実行してください。";
  const std::vector<AnswerCase> cases = {
      {"200",
       HttpRoute::Page(200, "<a href=x.jpg>\n"),
       1,
       "<a href=x.jpg>\r\n",
       {},
       "15 ﾊﾞｲﾄ(100%)"},
      {"203", HttpRoute::Page(203, "abc"), 1, "abc", {}, "3 ﾊﾞｲﾄ(100%)"},
      {"206", HttpRoute::Page(206, "abcd"), 1, "abcd", {}, "4 ﾊﾞｲﾄ(100%)"},
      {"404",
       HttpRoute::Page(404, "gone"),
       2,
       "",
       {{k404, "404 Not Found", kError}},
       "接続中．．．"},
      {"500",
       HttpRoute::Page(500, "oops"),
       2,
       "",
       {{"その他のエラーが発生しました。(code 500)", "Error Code 500", kError}},
       "接続中．．．"},
      {"403",
       HttpRoute::Page(403, ""),
       2,
       "",
       {{"その他のエラーが発生しました。(code 403)", "Error Code 403", kError}},
       "接続中．．．"},
      {"302 without a place to go",
       HttpRoute::Page(302, ""),
       2,
       "",
       {{"その他のエラーが発生しました。(code 302)", "Error Code 302", kError}},
       "接続中．．．"},
      {"chunked, no length",
       Chunked(std::string(2048, 'c')),
       1,
       std::string(2048, 'c'),
       {},
       "2048 ﾊﾞｲﾄ"},
      {"zero bytes", HttpRoute::Page(200, ""), 1, "", {}, "読み込み中"},
      {"a zero byte is page data",
       HttpRoute::Page(200, std::string("ab\0cd", 5)),
       1,
       std::string("ab\0cd", 5),
       {},
       "5 ﾊﾞｲﾄ(100%)"},
      {"short with a length",
       Short(std::string(29, 's'), 100),
       1,
       std::string(29, 's'),
       {kIncompleteWarning},
       "29 ﾊﾞｲﾄ(28%)"},
      {"half",
       Short(std::string(50, 'h'), 100),
       1,
       std::string(50, 'h'),
       {kIncompleteWarning},
       "50 ﾊﾞｲﾄ(50%)"},
      {"reset, no length",
       Cut(HttpRoute::Framing::kClose, HttpRoute::Cut::kReset, 40),
       1,
       std::string(40, 'x'),
       {kIncompleteWarning},
       "40 ﾊﾞｲﾄ"},
      {"reset in a chunked body",
       Cut(HttpRoute::Framing::kChunked, HttpRoute::Cut::kReset, 40),
       1,
       std::string(40, 'x'),
       {kIncompleteWarning},
       "40 ﾊﾞｲﾄ"},
      {"stall",
       Cut(HttpRoute::Framing::kLength, HttpRoute::Cut::kStall, 40),
       1,
       std::string(40, 'x'),
       {kIncompleteWarning},
       "40 ﾊﾞｲﾄ(40%)"},
      {"stall before the body",
       Cut(HttpRoute::Framing::kLength, HttpRoute::Cut::kStall, 0),
       1,
       "",
       {kIncompleteWarning},
       "読み込み中"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = std::string("/") + c.name;
    for (char& ch : path)
      if (ch == ' ' || ch == ',') ch = '_';
    server.Route(path, c.route);
    engine.ClearRecords();
    std::string url = server.Url(path);
    const std::string typed = url;

    EXPECT_EQ(engine.DownloadPage(url, PagePath(), 0), c.expectedResult);
    EXPECT_EQ(url, typed);
    EXPECT_EQ(ReadBytes(PagePath()), c.expectedPage);
    EXPECT_EQ(Messages(engine), c.expectedMessages);
    ASSERT_FALSE(engine.StatusTexts().empty());
    EXPECT_EQ(engine.StatusTexts().front(), "接続中．．．");
    EXPECT_EQ(engine.StatusTexts().back(), c.expectedLastStatus);
    EXPECT_EQ(server.RequestCount(path), 1u);
  }
}

// The count is shown now and then while the page arrives, never going back,
// and always once more with the whole count, however quick the read was.
TEST_F(PageAnswers, ProgressGrowsAndEndsWithTheWholeCount) {
  server.Route("/page", HttpRoute::Page(200, std::string(2500, 'p')));
  std::string url = server.Url("/page");
  ASSERT_EQ(engine.DownloadPage(url, PagePath(), 0), 1);

  const auto& texts = engine.StatusTexts();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], "接続中．．．");
  EXPECT_EQ(texts[1], "読み込み中");
  long previous = 0;
  for (size_t i = 2; i < texts.size(); ++i) {
    long count = std::stol(texts[i]);
    EXPECT_GT(count, previous);
    previous = count;
  }
  EXPECT_EQ(texts.back(), "2500 ﾊﾞｲﾄ(100%)");
}

TEST_F(PageAnswers, RedirectsAreFollowedAndTheFinalAnswerDecides) {
  server.Route("/one", HttpRoute::Redirect("/two"));
  server.Route("/two", HttpRoute::Redirect(server.Url("/three"), 301));
  server.Route("/three", HttpRoute::Redirect("/page", 307));
  server.Route("/page", HttpRoute::Page(200, "final"));
  server.Route("/gone", HttpRoute::Redirect("/missing"));

  std::string url = server.Url("/one");
  EXPECT_EQ(engine.DownloadPage(url, PagePath(), 0), 1);
  EXPECT_EQ(ReadBytes(PagePath()), "final");

  url = server.Url("/gone");
  EXPECT_EQ(engine.DownloadPage(url, PagePath(), 0), 2);
  ASSERT_EQ(engine.Messages().size(), 1u);
  EXPECT_EQ(engine.Messages()[0].caption, "404 Not Found");
}

// Compressed answers reach the scratch file as the page itself. The
// declared length counts the compressed bytes, so a whole answer is not
// taken for a short one. The server compresses whatever it was asked for.
TEST_F(PageAnswers, CompressedAnswersAreDecoded) {
  // Larger than what the session holds while nobody reads, so decoding
  // goes on across pauses.
  std::string page;
  for (int i = 0; page.size() < 300 * 1024; ++i)
    page += "<a href=\"pic" + std::to_string(i) + ".jpg\">" + std::to_string(i * 7919) + "</a>";
  struct Case {
    const char* name;
    HttpRoute::Coding coding;
    HttpRoute::Framing framing;
    size_t lateBytes;  // gzip's trailer, which decodes to nothing
  };
  const Case cases[] = {
      {"gzip", HttpRoute::Coding::kGzip, HttpRoute::Framing::kLength, 0},
      {"deflate", HttpRoute::Coding::kDeflate, HttpRoute::Framing::kLength, 0},
      {"gzip_chunked", HttpRoute::Coding::kGzip, HttpRoute::Framing::kChunked, 0},
      {"gzip_late_trailer", HttpRoute::Coding::kGzip, HttpRoute::Framing::kLength, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRoute route = HttpRoute::Page(200, page);
    route.coding = c.coding;
    route.framing = c.framing;
    route.chunkSize = 1000;
    route.lateBytes = c.lateBytes;
    const std::string path = std::string("/") + c.name;
    server.Route(path, route);
    engine.ClearRecords();
    std::string url = server.Url(path);

    EXPECT_EQ(engine.DownloadPage(url, PagePath(), 0), 1);
    EXPECT_EQ(ReadBytes(PagePath()), page);
    EXPECT_TRUE(engine.Messages().empty());
    if (c.framing == HttpRoute::Framing::kLength) {
      EXPECT_NE(engine.StatusTexts().back().find(" ﾊﾞｲﾄ(100%)"), std::string::npos)
          << engine.StatusTexts().back();
    }
    const std::string accepted = server.LastRequest().headers["accept-encoding"];
    EXPECT_NE(accepted.find("gzip"), std::string::npos) << accepted;
    EXPECT_NE(accepted.find("deflate"), std::string::npos) << accepted;
  }
}

TEST_F(PageAnswers, RequestsIdentifyThemselvesAndBypassCaches) {
  server.Route("/page", HttpRoute::Page(200, "x"));
  std::string url = server.Url("/page");
  ASSERT_EQ(engine.DownloadPage(url, PagePath(), 0), 1);

  auto request = server.LastRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.headers["user-agent"], "vimbel/1.03[jp]");
  EXPECT_EQ(request.headers["cache-control"], "no-cache");
  EXPECT_EQ(request.headers["pragma"], "no-cache");
  EXPECT_EQ(request.headers.count("authorization"), 0u);
}

#ifndef _WIN32  // Windows files take the folder's access list, not modes
TEST_F(PageAnswers, ThePageScratchFileIsPrivate) {
  server.Route("/page", HttpRoute::Page(200, "x"));
  std::string url = server.Url("/page");
  ASSERT_EQ(engine.DownloadPage(url, PagePath(), 0), 1);
  struct stat st {};
  ASSERT_EQ(::stat(PagePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}
#endif

TEST_F(PageAnswers, ShortPagesRetrySilentlyWhileAttemptsAreLeft) {
  server.Route("/short", Short("abc", 10));
  env.App().m_nTimes = 2;
  std::string url = server.Url("/short");
  EXPECT_EQ(engine.DownloadPage(url, PagePath(), 0), 0);
  EXPECT_EQ(engine.DownloadPage(url, PagePath(), 1), 0);
  EXPECT_TRUE(engine.Messages().empty());
  EXPECT_EQ(engine.DownloadPage(url, PagePath(), 2), 1);
  EXPECT_EQ(Messages(engine), std::vector<Shown>{kIncompleteWarning});
  EXPECT_EQ(server.RequestCount("/short"), 3u);

  // A broken read counts as short even without a declared length.
  server.Route("/reset", Cut(HttpRoute::Framing::kClose, HttpRoute::Cut::kReset, 10));
  engine.ClearRecords();
  url = server.Url("/reset");
  EXPECT_EQ(engine.DownloadPage(url, PagePath(), 1), 0);
  EXPECT_TRUE(engine.Messages().empty());
}

// Connection failures: "could not connect" and the cause in the program's
// own words on the second line, never the completion of a run.
TEST_F(PageAnswers, NoAnswerMeansNoConnectionAndSaysWhy) {
  const std::string port = std::to_string(test::UnusedLoopbackPort());
  test::SilentLoopbackServer silent;
  server.Route("/to-file", HttpRoute::Redirect("file:///etc/passwd"));
  server.Route("/loop", HttpRoute::Redirect("/loop"));
  const std::string refused = "ｻｰﾊﾞｰに接続を拒否されました。";
  const std::string unsupported = "http:// https:// ftp:// 以外のｱﾄﾞﾚｽは読み込めません。";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://127.0.0.1:" + port + "/page.html", refused},
      {"http://id:s3cr3t@127.0.0.1:" + port + "/", refused},
      {"ftp://127.0.0.1:" + port + "/pub/", refused},
      {"http://nohost.invalid/page.html", "ﾎｽﾄ名が見つかりません。"},
      {"http://[bad/", "ｱﾄﾞﾚｽの書式が正しくありません。"},
      {"file:///etc/passwd", unsupported},
      {"gopher://127.0.0.1/", unsupported},
      {server.Url("/to-file"), "読み込めないｱﾄﾞﾚｽへﾘﾀﾞｲﾚｸﾄされました。"},
      {server.Url("/loop"), "ﾘﾀﾞｲﾚｸﾄが多すぎます。"},
      {silent.Url("/page.html"), "ｻｰﾊﾞｰが応答しないまま時間切れになりました。"},
  };
  for (const auto& [address, cause] : cases) {
    SCOPED_TRACE(address);
    engine.ClearRecords();
    std::string url = address;
    EXPECT_EQ(engine.DownloadPage(url, PagePath(), 0), 2);
    EXPECT_EQ(url, address);
    EXPECT_EQ(Messages(engine),
              (std::vector<Shown>{{"ｻｰﾊﾞｰに接続できませんでした。\n" + cause, "エラー", kError}}));
  }
}

TEST_F(PageAnswers, AScratchFileThatCannotBeCreatedStopsBeforeAnyRequest) {
  server.Route("/page", HttpRoute::Page(200, "x"));
  std::string url = server.Url("/page");
  const std::string path = env.Path("missing/vimbel.tmp");
  EXPECT_EQ(engine.DownloadPage(url, path, 0), 2);
  EXPECT_EQ(Messages(engine),
            (std::vector<Shown>{{"ﾌｧｲﾙを作成できませんでした。\n" + path, "エラー", kError}}));
  EXPECT_EQ(server.RequestCount(), 0u);
}

#ifndef _WIN32
// A page small enough to sit in the writer's buffer meets the full disk only
// when its file is closed; a large one meets it while later blocks are still
// arriving. Either fails the run.
TEST_F(PageAnswers, APageTheDiskCannotHoldIsAWriteFailure) {
  struct Case {
    std::string page;
    rlim_t room;
  };
  const std::vector<Case> cases = {
      {"<a href=x.jpg>\n", 0},
      {std::string(3 << 20, 'x'), 1 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    engine.ClearRecords();
    server.Route("/page", HttpRoute::Page(200, c.page));
    std::string url = server.Url("/page");
    int result = 0;
    {
      FileSizeLimit diskFull(c.room);
      ASSERT_TRUE(diskFull.Set());
      result = engine.DownloadPage(url, PagePath(), 0);
    }
    EXPECT_EQ(result, 2);
    EXPECT_EQ(
        Messages(engine),
        (std::vector<Shown>{{"ﾌｧｲﾙに書き込めませんでした。\n" + PagePath(), "エラー", kError}}));
  }
}
#endif

}  // namespace
}  // namespace net_tests

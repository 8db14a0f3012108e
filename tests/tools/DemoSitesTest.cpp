// The demo site farm, run as the built program on an ephemeral port of 127.0.0.1 and driven over HTTP.

#include "support/DemoFarmProcess.h"
#include "pad/PadCategory.h"
#include "pad/PadFile.h"
#include "pad/PadReport.h"
#include "support/TestSupport.h"

#include "submission/HTTPClass.h"
#include "submission/SiteSubmitter.h"
#include "submission/Transfer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

namespace tarvelin::test {
namespace {

// Encodes a form value the way submission links carry it: letters and digits as they are, all else as %XX.
std::string Encode(const std::string& text) {
    std::string out;
    // The unsigned type matters: isalnum is undefined for negative values, which a plain char
    // holding a byte such as 0xFF may give.
    for (const unsigned char c : text) {
        if (std::isalnum(c) != 0) {
            out += static_cast<char>(c);
        } else {
            // Room for '%', two hex digits and the closing null. Punctuation is escaped too, so
            // "2_50" becomes "2%5F50" and a space becomes "%20".
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        }
    }
    return out;
}

// "a=1&b=2" from pairs, every name and value encoded.
std::string Query(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    // An empty value still sends its name: {"rn", ""} gives "rn=". The farm tells such a field
    // from one that is missing, so the pair must not be skipped.
    for (const auto& [name, value] : pairs)
        out += (out.empty() ? "" : "&") + Encode(name) + "=" + Encode(value);
    return out;
}

constexpr const char* kForm = "application/x-www-form-urlencoded";
// Sent as a field value only; the sample file itself is fetched from the farm's real port through
// Root().
constexpr const char* kPad = "http://127.0.0.1/pad/sample.xml";

// One submission: sent as a GET with the fields in the query, or as a POST with them in the form body.
struct Submission {
    const char* label;
    const char* method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string extraQuery = ""; // already encoded, appended unencoded as a submit page's query is
};

httplib::Result Send(httplib::Client& client, const Submission& submission) {
    std::string query = Query(submission.fields);
    // For a POST the extra query joins the form body, not the address: Alpha's body ends in
    // "&agree=yes&lang=en". With no fields it stands alone, without a leading '&'.
    if (!submission.extraQuery.empty())
        query += (query.empty() ? "" : "&") + submission.extraQuery;
    // The comparison is exact and case matters; a method other than "GET" is posted.
    if (std::string(submission.method) == "GET")
        return client.Get((submission.path + "?" + query).c_str());
    return client.Post(submission.path.c_str(), query, kForm);
}

// One farm process with four generated sites serves the whole suite, so its log grows from test to
// test. Tests that read the log therefore mark their submissions with names of their own, such as
// log-token-5121, and search for these instead of comparing the whole log.
class DemoSitesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_farm = std::make_unique<DemoFarmProcess>(std::vector<std::string>{"--sites", "4", "--latency-ms", "20"});
        ASSERT_GT(s_farm->Port(), 0) << "the farm did not start";
    }
    // Ends the farm's lifetime with the suite, rather than leaving it to the destruction of static
    // objects at program exit.
    static void TearDownTestSuite() { s_farm.reset(); }
    static std::filesystem::path CataloguePath() { return s_farm->PlainCatalogue(); }

    // A fatal failure here skips the test's body, so a farm that did not start gives one plain
    // failure per test instead of a row of connection errors to port 0.
    void SetUp() override { ASSERT_GT(s_farm->Port(), 0); }

    static httplib::Client Client() {
        httplib::Client client("127.0.0.1", s_farm->Port());
        // Bounds the wait for an answer at 30 seconds, far above the farm's latency of 20 ms, so
        // that a stuck farm fails the test.
        client.set_read_timeout(30, 0);
        return client;
    }
    // Has no slash at its end, so paths that start with "/" can be appended to it, and cutting
    // Root().size() characters off an address leaves such a path.
    static std::string Root() { return "http://127.0.0.1:" + std::to_string(s_farm->Port()); }

    static std::string LogJson() { return s_farm->Log(); }

    static std::unique_ptr<DemoFarmProcess> s_farm;
};

std::unique_ptr<DemoFarmProcess> DemoSitesTest::s_farm;

TEST_F(DemoSitesTest, GoodSubmissionsGetAThankYouPageNamingWhatArrived) {
    // Fields with an empty value are there on purpose: a site accepts an affiliate id or a
    // category that is sent empty, but rejects one that is left out, as the faulty submissions
    // below show. For the generated sites the number in the path is also that of the category set
    // they check.
    const Submission cases[] = {
        {"set 3 by POST, as a submission link posts it",
         "POST",
         "/alpha/submit/add.php",
         {{"pad", kPad}, {"category", "3"}, {"rn", ""}, {"type", "new"}, {"agree", "yes"}},
         "lang=en"},
        {"the same site by GET",
         "GET",
         "/alpha/submit/add.php",
         {{"pad", kPad}, {"category", "95"}, {"rn", "RN-1"}, {"type", "upd"}, {"agree", "yes"}, {"lang", "en"}}},
        {"set 1 text with characters that need escaping",
         "POST",
         "/bravo/cgi-bin/submit.cgi",
         {{"pad_url", kPad},
          {"cat1", "Development::C / C++ / C#"},
          {"shareit_id", ""},
          {"esellerate_id", "e 1"},
          {"listing", "first"}}},
        {"https PAD URL and all six affiliate fields",
         "GET",
         "/charlie/add",
         {{"padfile", "https://example.test/pad.xml"},
          {"catid", "137"},
          {"aff_regnow", "1"},
          {"aff_shareit", "2"},
          {"aff_sellshareware", ""},
          {"aff_esellerate", ""},
          {"aff_bmtmicro", ""},
          {"aff_plimus", ""}}},
        {"empty action reaches the submit page's folder",
         "GET",
         "/delta/add-software/",
         {{"url", kPad}, {"subcat", "2_50"}, {"bmt", ""}, {"plimus", ""}, {"kind", "U"}}},
        {"no category; fixed field with a space",
         "POST",
         "/echo/submit.php",
         {{"pad", kPad}, {"ssw", ""}, {"submitted", "Submit PAD"}}},
        {"negative cattype sends the category empty", "POST", "/foxtrot/add", {{"padurl", kPad}, {"category", ""}}},
        {"generated site 1 posts set 1", "POST", "/gen/1/add", {{"pad", kPad}, {"category", "Others::Others"}}},
        {"generated site 4 gets set 4 heading", "GET", "/gen/4/add", {{"pad", kPad}, {"category", "12_0"}}},
    };
    auto client = Client();
    for (const Submission& submission : cases) {
        SCOPED_TRACE(submission.label);
        auto result = Send(client, submission);
        // A failed request leaves the result empty, and the lines below would then dereference
        // nothing; the assertion has to stop the test first.
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 200);
        // Each site answers in its own words: Bravo in German, Charlie (in French) says the program is already
        // listed, Delta thanks in Russian in windows-1251.
        std::string thanks = "Thank you!";
        // Charlie's text is split into two literals because a hex escape takes in all hex digits
        // that follow it: "\xA9" directly before "f" would be read as one escape too large for a
        // char. The search compares raw bytes, so each text must be in the encoding its site
        // sends.
        if (submission.path.starts_with("/bravo/"))
            thanks = "Vielen Dank!";
        else if (submission.path.starts_with("/charlie/"))
            thanks = "D\xC3\xA9j\xC3\xA0 r\xC3\xA9"
                     "f\xC3\xA9renc\xC3\xA9";
        else if (submission.path.starts_with("/delta/"))
            thanks = "\xD1\xEF\xE0\xF1\xE8\xE1\xEE!";
        EXPECT_NE(result->body.find(thanks), std::string::npos) << result->body;
        // The values are looked for unescaped, which works because none of them holds a character
        // that HTML needs escaped. Pairs given through extraQuery are not in fields and so are not
        // checked here.
        for (const auto& [name, value] : submission.fields) {
            if (!value.empty()) {
                EXPECT_NE(result->body.find("<td>" + value + "</td>"), std::string::npos) << name;
            }
        }
    }
}

TEST_F(DemoSitesTest, ListingTypeIsNamedOnTheThankYouPage) {
    struct Case {
        const char* type;
        const char* expected;
    };
    // Alpha's codes for the two listing types are "new" and "upd". The page must turn them into
    // words, so one that merely repeated the field would not pass.
    const Case cases[] = {{"new", "Listed as: new program."}, {"upd", "Listed as: update."}};
    auto client = Client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto result = Send(client, {"",
                                    "POST",
                                    "/alpha/submit/add.php",
                                    {{"pad", kPad}, {"category", "3"}, {"rn", ""}, {"type", c.type}, {"agree", "yes"}},
                                    "lang=en"});
        ASSERT_TRUE(result);
        EXPECT_NE(result->body.find(c.expected), std::string::npos);
    }
}

TEST_F(DemoSitesTest, FaultySubmissionsGetAnErrorPageSayingWhatIsWrong) {
    struct Case {
        Submission submission;
        // Bravo, Charlie and Foxtrot reject with 400, while Alpha, Delta, Echo and the generated
        // sites send their error page with 200. The status alone therefore does not show a
        // rejection, and the page's text is checked as well.
        int status;
        std::string problem;
    };
    // Here "lang" is a field like the others instead of an extra query, so that a case can leave
    // it out by name.
    const std::vector<std::pair<std::string, std::string>> alphaGood = {
        {"pad", kPad}, {"category", "3"}, {"rn", ""}, {"type", "new"}, {"agree", "yes"}, {"lang", "en"}};
    // Gives a copy of the good fields with one changed: a null pointer drops the field, a text
    // replaces its value in the same place. alphaWith("pad", nullptr) leaves five of the six
    // pairs; alphaWith("category", &set3TooHigh) keeps six with category=100. A pointer is used so
    // that an empty text could still be told from a missing field. A name that is not in the list
    // changes nothing, and the case would then be a good submission.
    const auto alphaWith = [&](const std::string& name, const std::string* value) {
        std::vector<std::pair<std::string, std::string>> fields;
        for (const auto& field : alphaGood) {
            if (field.first != name)
                fields.push_back(field);
            else if (value != nullptr)
                fields.emplace_back(name, *value);
        }
        return fields;
    };
    const std::string ftp = "ftp://host/pad.xml";
    const std::string set3TooHigh = "100";
    const std::string notAListing = "maybe";
    const std::string agreeNo = "no";
    const std::string markup = "<script>alert(1)</script>";
    // The expected texts are HTML as sent, hence &quot; and &#39;. Several category values are
    // close to good ones: 25 lies in a gap between the numbers of set 2, and 1_0 asks for a
    // heading that group 1 lacks, though the same site accepts 12_0. "Games" fails at Bravo for
    // want of its group and at generated site 4 because that site wants the value, not the text.
    const Case cases[] = {
        {{"PAD URL missing", "POST", "/alpha/submit/add.php", alphaWith("pad", nullptr)},
         200,
         "The PAD file URL is missing (field &quot;pad&quot;)."},
        {{"PAD URL not http", "POST", "/alpha/submit/add.php", alphaWith("pad", &ftp)},
         200,
         "does not start with http:// or https://"},
        {{"set 3 value out of range", "POST", "/alpha/submit/add.php", alphaWith("category", &set3TooHigh)},
         200,
         "&quot;100&quot; is not a category of this site&#39;s scheme (field &quot;category&quot;)."},
        {{"category missing", "POST", "/alpha/submit/add.php", alphaWith("category", nullptr)},
         200,
         "The category is missing (field &quot;category&quot;)."},
        {{"RegNow field missing", "POST", "/alpha/submit/add.php", alphaWith("rn", nullptr)},
         200,
         "The RegNow affiliate id is missing (field &quot;rn&quot;)."},
        {{"unknown listing type", "POST", "/alpha/submit/add.php", alphaWith("type", &notAListing)},
         200,
         "The listing type &quot;maybe&quot; is neither &quot;new&quot; (new) nor &quot;upd&quot; (update)"},
        {{"fixed field wrong", "POST", "/alpha/submit/add.php", alphaWith("agree", &agreeNo)},
         200,
         "The field &quot;agree&quot; must be &quot;yes&quot;."},
        {{"submit page's query missing", "POST", "/alpha/submit/add.php", alphaWith("lang", nullptr)},
         200,
         "The field &quot;lang&quot; must be &quot;en&quot;."},
        {{"set 1 text without group",
          "POST",
          "/bravo/cgi-bin/submit.cgi",
          {{"pad_url", kPad}, {"cat1", "Games"}, {"shareit_id", ""}, {"esellerate_id", ""}, {"listing", "first"}}},
         400,
         "&quot;Games&quot; is not a category"},
        {{"set 2 below its lowest value",
          "GET",
          "/charlie/add",
          {{"padfile", kPad},
           {"catid", "1"},
           {"aff_regnow", ""},
           {"aff_shareit", ""},
           {"aff_sellshareware", ""},
           {"aff_esellerate", ""},
           {"aff_bmtmicro", ""},
           {"aff_plimus", ""}}},
         400,
         "&quot;1&quot; is not a category"},
        {{"Plimus field missing",
          "GET",
          "/charlie/add",
          {{"padfile", kPad},
           {"catid", "139"},
           {"aff_regnow", ""},
           {"aff_shareit", ""},
           {"aff_sellshareware", ""},
           {"aff_esellerate", ""},
           {"aff_bmtmicro", ""}}},
         400,
         "The Plimus affiliate id is missing"},
        {{"set 4 group beyond 12",
          "GET",
          "/delta/add-software/",
          {{"url", kPad}, {"subcat", "13_1"}, {"bmt", ""}, {"plimus", ""}, {"kind", "N"}}},
         200,
         "&quot;13_1&quot; is not a category"},
        {{"negative cattype still needs the field", "POST", "/foxtrot/add", {{"padurl", kPad}}},
         400,
         "The category is missing"},
        {{"generated site checks set 3", "POST", "/gen/3/add", {{"pad", kPad}, {"category", "abc"}}},
         200,
         "&quot;abc&quot; is not a category"},
        {{"set 2 number that no entry has", "POST", "/gen/2/add", {{"pad", kPad}, {"category", "25"}}},
         200,
         "&quot;25&quot; is not a category"},
        {{"set 4 heading group 1 does not have", "POST", "/gen/4/add", {{"pad", kPad}, {"category", "1_0"}}},
         200,
         "&quot;1_0&quot; is not a category"},
        {{"set 1 text of another set", "POST", "/gen/1/add", {{"pad", kPad}, {"category", "Games :: Action"}}},
         200,
         "is not a category"},
        {{"set 4 text instead of its value", "POST", "/gen/4/add", {{"pad", kPad}, {"category", "Games"}}},
         200,
         "&quot;Games&quot; is not a category"},
        {{"nothing sent at all", "GET", "/echo/submit.php", {}}, 200, "The PAD file URL is missing"},
        {{"markup in a value is shown as text", "POST", "/alpha/submit/add.php", alphaWith("category", &markup)},
         200,
         "&quot;&lt;script&gt;alert(1)&lt;/script&gt;&quot; is not a category"},
    };
    auto client = Client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.submission.label);
        auto result = Send(client, c.submission);
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, c.status);
        EXPECT_NE(result->body.find("Submission rejected"), std::string::npos);
        EXPECT_NE(result->body.find(c.problem), std::string::npos) << result->body;
        // Holds for each case, but it is the last one that puts it to the test: its value may come
        // back only in escaped form.
        EXPECT_EQ(result->body.find("<script>"), std::string::npos);
    }
}

TEST_F(DemoSitesTest, MisbehavingSitesMisbehave) {
    auto client = Client();

    // Golf takes the submission and answers 200 with nothing in the body, so the status looks like
    // success although the page says nothing.
    auto empty = Send(client, {"", "POST", "/golf/add.php", {{"pad", kPad}, {"cat", "Business::Other"}}});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_EQ(empty->body, "");

    auto notFound = Send(client, {"", "GET", "/hotel/submit.asp", {{"pad", kPad}}});
    ASSERT_TRUE(notFound);
    EXPECT_EQ(notFound->status, 404);
    EXPECT_NE(notFound->body.find("was not found on this server"), std::string::npos);

    // Stands for neither a new program nor an update, so India's check of the field must refuse it
    // before the redirect is reached.
    const std::string token = "redirect-check-7731";
    auto redirect = Send(client, {"", "POST", "/india/add", {{"pad", kPad}, {"cat", "95"}, {"lt", token}}});
    ASSERT_TRUE(redirect);
    // A wrong listing type is refused without a redirect; the right one is sent on to the thank-you page.
    EXPECT_EQ(redirect->status, 200);
    redirect = Send(client, {"", "POST", "/india/add", {{"pad", kPad}, {"cat", "95"}, {"lt", "update"}}});
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 302);
    const std::string location = redirect->get_header_value("Location");
    ASSERT_TRUE(location.starts_with(Root() + "/india/thanks.html?ref=")) << location;
    auto thanks = client.Get(location.substr(Root().size()).c_str());
    ASSERT_TRUE(thanks);
    EXPECT_EQ(thanks->status, 200);
    EXPECT_NE(thanks->body.find("Thank you!"), std::string::npos);
    // The value was sent with the POST, not with this GET, so finding it shows that the ref in the
    // address leads back to that submission.
    EXPECT_NE(thanks->body.find("<td>update</td>"), std::string::npos);

    // The hang-up gives the client no answer at all, and the farm goes on serving.
    auto dropped = Send(client, {"", "GET", "/juliett/add", {{"pad", kPad}, {"category", "2_50"}}});
    EXPECT_FALSE(dropped);
    // A new client, so that the check rests on a new connection and not on the one just cut.
    auto fresh = Client();
    auto afterwards = fresh.Get("/juliett/submit.html");
    ASSERT_TRUE(afterwards);
    EXPECT_EQ(afterwards->status, 200);
}

TEST_F(DemoSitesTest, TheLogShowsEverySubmissionEscaped) {
    // The length of 14 covers the bytes up to and including 0xFF: a quote, a backslash, markup, an
    // ampersand, the control bytes 1 and 10, and a byte that is not valid UTF-8 by itself. The log
    // has to write them out so that both its JSON and its HTML stay well formed.
    const std::string nasty = std::string("q\"u\\o<b>te&\x01\n\xFF", 14);
    auto client = Client();
    // The unknown field only marks the entry. As the category and other fields are missing, the
    // outcome in the log is "rejected"; the request itself must still get an answer.
    ASSERT_TRUE(
        Send(client, {"", "POST", "/alpha/submit/add.php", {{"pad", kPad}, {"log-token-5121", nasty}}, "lang=en"}));
    // Juliett hangs up, so the result must be empty. The submission still has to reach the log,
    // with the outcome "dropped".
    ASSERT_TRUE(Send(client, {"", "GET", "/juliett/add", {{"pad", kPad}, {"log-token-5122", "x"}}}) == nullptr);

    // A POST whose address has a query of its own: the query's pairs come first.
    ASSERT_TRUE(client.Post("/echo/submit.php?log-token-5123=first", "pad=x&log-token-5123=second", kForm));

    // Read after all three submissions. The first search also fixes the order of the pairs and
    // shows that a name sent twice keeps both values instead of the last one winning.
    const std::string json = LogJson();
    EXPECT_NE(json.find(R"({"name":"log-token-5123","value":"first"},{"name":"pad","value":"x"},)"
                        R"({"name":"log-token-5123","value":"second"})"),
              std::string::npos);
    EXPECT_NE(
        json.find(R"("site":"Alpha Downloads","method":"POST","path":"/alpha/submit/add.php","outcome":"rejected")"),
        std::string::npos)
        << json;
    EXPECT_NE(json.find(R"({"name":"log-token-5121","value":"q\"u\\o<b>te&\u0001\n\u00ff"})"), std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("site":"Juliett Download Center","method":"GET","path":"/juliett/add","outcome":"dropped")"),
              std::string::npos);
    EXPECT_EQ(json.front(), '[');

    // The HTML view of the same entry needs other escapes: quote, angle brackets and ampersand
    // become entities, while the backslash stays single. The search text ends before the control
    // bytes.
    auto html = client.Get("/log");
    ASSERT_TRUE(html);
    EXPECT_NE(html->body.find("log-token-5121=q&quot;u\\o&lt;b&gt;te&amp;"), std::string::npos);
    EXPECT_EQ(html->body.find("<b>"), std::string::npos);
}

TEST_F(DemoSitesTest, TheLogLeavesOutFieldsBeyondItsBudget) {
    auto client = Client();
    // One value of this size fits into the budget of a log entry, two do not. The third field is
    // tiny but must be missing as well: once a field is left out, those after it are not recorded
    // either.
    const std::string big(5000, 'a');
    auto result =
        client.Post(("/echo/submit.php?first-5301=" + big).c_str(), "second-5301=" + big + "&third-5301=x", kForm);
    ASSERT_TRUE(result);
    const std::string json = LogJson();
    const auto entry = json.find("first-5301");
    ASSERT_NE(entry, std::string::npos);
    EXPECT_EQ(json.find("second-5301"), std::string::npos);
    EXPECT_EQ(json.find("third-5301"), std::string::npos);
    // Walks back from the field to the start of its own entry, so that a flag in another
    // submission's entry cannot satisfy the check. The flag is expected before the fields, which
    // is why the stretch searched may end at the field's name.
    const auto start = json.rfind("{\"number\"", entry);
    EXPECT_NE(json.substr(start, entry - start).find("\"truncated\":true"), std::string::npos);
}

TEST_F(DemoSitesTest, PagesOfEverySiteInTheCatalogueAnswer) {
    // Every record's home page, submit page and resolved form action must reach the site it names, whatever form
    // its action takes. Actions are resolved as a submission link resolves them.
    const std::string catalogue = ReadFile(CataloguePath());
    ASSERT_FALSE(catalogue.empty());
    // The last element is the record being filled. It starts empty, lines with '=' add to it, and
    // a blank line closes it by appending a new empty one.
    std::vector<std::map<std::string, std::string>> records(1);
    std::size_t start = 0;
    std::size_t lineNumber = 0;
    while (start < catalogue.size()) {
        const std::size_t end = catalogue.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "line without CR LF";
        const std::string line = catalogue.substr(start, end - start);
        start = end + 2;
        // The first two lines are the catalogue's heading, "Tarvelin site catalogue" and "1.2",
        // and belong to no record.
        if (++lineNumber <= 2)
            continue;
        if (line.empty()) {
            // Several blank lines in a row must not produce empty records, which would upset the
            // count below.
            if (!records.back().empty())
                records.emplace_back();
            continue;
        }
        // Splits at the first '=' only, so a value that is an address with a query, such as
        // "x?a=b", stays whole.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue; // marker
        std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        while (!value.empty() && value.front() == ' ')
            value.erase(0, 1);
        records.back()[key] = value;
    }
    // The catalogue ends in a blank line, which has left an empty record at the back. Without that
    // blank line this would drop a real site, and the count in the next check would be one short.
    records.pop_back();
    // 17 sites of the farm's own and the 4 generated ones asked for with --sites 4; a change to
    // either number has to be repeated here.
    ASSERT_EQ(records.size(), 17u + 4u);

    auto client = Client();
    // A page may answer with a redirect; following it means that the status checked is that of the
    // page it leads to.
    client.set_follow_location(true);
    const std::string root = Root();
    for (auto& record : records) {
        SCOPED_TRACE(record["name"]);
        std::string page = record["submitpage"];
        // Without a '?' find gives npos and the whole address is kept. The query has to go before
        // the folder is looked for, as a slash inside it would be taken for the last one of the
        // path.
        page = page.substr(0, page.find('?'));
        ASSERT_TRUE(page.starts_with(root + "/"));
        ASSERT_TRUE(record["url"].starts_with(root + "/"));
        // The reference stays valid although later lookups with [] may add keys, because inserting
        // into a map does not move its elements. A key the record lacks reads as an empty text.
        const std::string& action = record["action"];
        std::string target;
        // With the page ROOT/a/b.html, the action "/c" gives ROOT/c, "c.php" gives ROOT/a/c.php,
        // and an empty action gives the folder ROOT/a/.
        if (action.starts_with("http://"))
            target = action;
        else if (action.starts_with("/"))
            target = root + action;
        else
            target = page.substr(0, page.rfind('/') + 1) + action;
        ASSERT_TRUE(target.starts_with(root + "/")) << target;

        for (const std::string& url : {record["url"], page}) {
            auto result = client.Get(url.substr(root.size()).c_str());
            ASSERT_TRUE(result) << url;
            EXPECT_EQ(result->status, 200) << url;
        }
        // The answer is ignored on purpose, since some sites reply with an error or hang up; what
        // counts is that the log names the right site for this path. A client of its own keeps
        // such a hang-up away from the one used for the pages and leaves redirects unfollowed.
        auto fresh = Client();
        fresh.Get((target.substr(root.size()) + "?reach=1").c_str());
        EXPECT_NE(LogJson().find("\"site\":\"" + record["name"] + "\",\"method\":\"GET\",\"path\":\"" +
                                 target.substr(root.size()) + "\""),
                  std::string::npos)
            << target;
    }
}

TEST_F(DemoSitesTest, WrittenCataloguePointsAtTheActualPortAndListsGeneratedSites) {
    const std::string catalogue = ReadFile(CataloguePath());
    ASSERT_TRUE(catalogue.starts_with("Tarvelin site catalogue\r\n1.2\r\n"));
    EXPECT_TRUE(catalogue.ends_with("\r\n\r\n"));
    const std::string address = "http://127.0.0.1:";
    std::size_t count = 0;
    for (auto at = catalogue.find(address); at != std::string::npos; at = catalogue.find(address, at + 1)) {
        EXPECT_EQ(catalogue.substr(at, Root().size() + 1), Root() + "/");
        ++count;
    }
    // Without this, a catalogue holding no addresses would pass the loop unchecked.
    EXPECT_GT(count, 0u);
    for (const char* line : {"name=Generated Site 1\r\n", "name=Generated Site 4\r\n"})
        EXPECT_NE(catalogue.find(line), std::string::npos) << line;
    EXPECT_EQ(catalogue.find("Generated Site 5"), std::string::npos);

    auto client = Client();
    auto served = client.Get("/catalogue.ini");
    ASSERT_TRUE(served);
    // The catalogue served over HTTP and the file written at the start must agree byte for byte,
    // so a client may use either.
    EXPECT_EQ(served->body, catalogue);
}

TEST_F(DemoSitesTest, ServesTheSamplePadFileAndAFrontPage) {
    auto client = Client();
    auto pad = client.Get("/pad/sample.xml");
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->status, 200);
    EXPECT_TRUE(pad->body.starts_with("<?xml version=\"1.0\""));
    EXPECT_NE(pad->body.find("<Program_Name>Tarvelin Demo Product</Program_Name>"), std::string::npos);
    EXPECT_NE(pad->body.find("<Application_XML_File_URL>" + Root() + "/pad/sample.xml</Application_XML_File_URL>"),
              std::string::npos);
    // A PAD file that the check finds nothing wrong with, whose category set 1 holds; the two broken ones stay broken.
    const PadFile sample = ReadPadFile(pad->body, Root() + "/pad/sample.xml");
    std::string problems;
    // The lines are collected only to be printed when the next check fails.
    for (const std::string& line : PadProblemLines(sample))
        problems += line + "\n";
    EXPECT_TRUE(sample.problems.empty()) << problems;
    EXPECT_GE(PadCategorySet1Position(sample), 0);
    for (const char* broken : {"/pad/not-xml.xml", "/pad/wrong-root.xml"}) {
        auto answer = client.Get(broken);
        ASSERT_TRUE(answer);
        // These files are served on purpose to make the reader report errors; the address is
        // joined to the root as for the sample.
        EXPECT_TRUE(ReadPadFile(answer->body, Root() + broken).HasErrors()) << broken;
    }

    auto index = client.Get("/");
    ASSERT_TRUE(index);
    EXPECT_NE(index->body.find("www.charlie-shareware.test"), std::string::npos);
    auto missing = client.Get("/no/such/page");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST_F(DemoSitesTest, TheProgramsOwnSubmitterMeetsEachKindOfSite) {
    // What a demo run sees: links as the request builder makes them, sent and saved by the real submitter.
    struct Case {
        const char* site;
        // Delta's case leaves the method empty, and the submission must still arrive and count as
        // done.
        const char* method;
        std::string link;
        const char* status;
        const char* answerHolds;
    };
    const std::string root = Root();
    // Already encoded, with dots as %2E just as Encode writes them, because the links below are
    // handed to the submitter as finished texts.
    const std::string pad = "pad=http%3A%2F%2F127%2E0%2E0%2E1%2Fpad%2Fsample%2Exml";
    // The status must separate what a site did: a page with 400 or 404 is a site error, while
    // Golf's empty page and Juliett's hang-up both count as no response. India is done only if its
    // redirect leads to the thank-you page, whose table holds the listing type.
    const Case cases[] = {
        {"Alpha Downloads", "post",
         root + "/alpha/submit/add.php?" + pad + "&category=3&rn=&type=new&agree=yes&lang=en", "Done",
         "<td>agree</td><td>yes</td>"},
        {"www.charlie-shareware.test", "get",
         root + "/charlie/add?padfile=x&catid=137&aff_regnow=&aff_shareit=&aff_sellshareware=&aff_esellerate=&"
                "aff_bmtmicro=&aff_plimus=",
         "Site error (HTTP 400)", "does not start with http://"},
        {"Delta Freeware Hub", "", root + "/delta/add-software/?url=http%3A%2F%2Fh&subcat=2%5F50&bmt=&plimus=&kind=U",
         "Done", "Listed as: update."},
        {"Golf Program Library", "post", root + "/golf/add.php?" + pad + "&cat=Business%3A%3AOther", "No response", ""},
        {"Hotel Software Depot", "get", root + "/hotel/submit.asp?" + pad, "Site error (HTTP 404)", "was not found"},
        {"India Shareware Net", "post", root + "/india/add?" + pad + "&cat=95&lt=new", "Done",
         "<td>lt</td><td>new</td>"},
        {"Juliett Download Center", "get", root + "/juliett/add?" + pad + "&category=2%5F50", "No response", ""},
    };
    // Lives until all cases have run, as their answers are read back from it; the folder and the
    // saved pages go when the test ends.
    TempDir answers;
    HTTPClass http;
    Transfer transfer;
    SiteSubmitter submitter(http, transfer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        const std::string file = ResponseFilePath(answers.Folder(), c.site);
        // An outcome with an answer file must have saved the page at the path given, one without
        // must leave nothing there. For Golf and Juliett the text to look for is empty and would
        // match whatever was read, so their status carries the check.
        const SiteOutcome outcome = submitter.SubmitSite(c.link, file, c.method);
        EXPECT_EQ(StatusText(outcome), c.status) << outcome.detail;
        // A site's own error page is an answer too, and saved.
        if (!outcome.answerFile.empty())
            EXPECT_NE(ReadFile(file).find(c.answerHolds), std::string::npos) << ReadFile(file);
        else
            EXPECT_FALSE(std::filesystem::exists(file));
    }
}

TEST(DemoSitesProgramTest, ShippedCatalogueIsTheFarmsOwnForPort8777) {
    TempDir dir;
    const auto written = dir.Path() / "proj.ini";
    // The port is fixed because the catalogue contains full addresses, which would otherwise
    // differ from the shipped ones. RunProgram waits for the program to end, so --exit-after-write
    // is needed to keep it from serving on.
    const ProcessResult run = RunProgram(BuiltProgram("tarvelin-demo-sites"), {"--port", "8777", "--write-catalogue",
                                                                               written.string(), "--exit-after-write"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(written), ReadFile(std::filesystem::path(TARVELIN_SOURCE_DIR) / "data" / "proj.ini"))
        << "data/proj.ini and the farm's site table disagree; regenerate with "
           "tarvelin-demo-sites --port 8777 --write-catalogue data/proj.ini --exit-after-write";
}

TEST(DemoSitesProgramTest, RefusesWhatItCannotDo) {
    TempDir dir;
    const std::string program = BuiltProgram("tarvelin-demo-sites");
    struct Case {
        const char* label;
        std::vector<std::string> args;
    };
    // Port 0 asks for a port chosen at start, so a catalogue written without serving would name
    // addresses that lead nowhere; the shipped catalogue's run above passes the same options with
    // a real port. 70000 lies beyond 65535, the highest port number.
    const Case cases[] = {
        {"a catalogue for a port nobody will serve",
         {"--port", "0", "--write-catalogue", "x.ini", "--exit-after-write"}},
        {"exit after writing nothing", {"--exit-after-write"}},
        {"port out of range", {"--port", "70000"}},
        {"negative site count", {"--sites", "-1"}},
        {"catalogue in a missing folder",
         {"--port", "8777", "--write-catalogue", (dir.Path() / "no" / "such" / "x.ini").string(),
          "--exit-after-write"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ProcessResult run = RunProgram(program, c.args);
        // Only a failing exit code and some message are required, so the wording can change. Each
        // case must end by itself: a farm that accepted its arguments and went on serving would
        // keep RunProgram waiting.
        EXPECT_NE(run.exitCode, 0);
        EXPECT_FALSE(run.err.empty());
    }
}

TEST(DemoSitesProgramTest, SaysWhereItListensAndStopsCleanly) {
    DemoFarmProcess farm;
    ASSERT_GT(farm.Port(), 0);
    // Compares the whole output, so a further line printed at the start would fail here. The
    // address has to show the port in use, not the one asked for.
    EXPECT_EQ(farm.Output(), "tarvelin-demo-sites listening on http://127.0.0.1:" + std::to_string(farm.Port()) + "\n");

    // A second farm cannot take the same port and says so.
    DemoFarmProcess second({"--port", std::to_string(farm.Port())});
    EXPECT_EQ(second.Port(), 0) << "two farms serve one port";
    // Stop gives the exit code: 1 for the farm that could not listen, 0 for the one below that was
    // told to stop.
    EXPECT_EQ(second.Stop(), 1);
    EXPECT_NE(second.Errors().find("cannot listen on 127.0.0.1:" + std::to_string(farm.Port())), std::string::npos);

    // Stopped only now, because the second farm needs the port to be taken while it tries.
    EXPECT_EQ(farm.Stop(), 0);
}

TEST(DemoSitesProgramTest, LogKeepsTheLatestTenThousandSubmissions) {
    // A farm of its own, so that numbering starts at 1 and submissions of other tests do not fill
    // the log.
    DemoFarmProcess farm;
    ASSERT_GT(farm.Port(), 0);
    httplib::Client client("127.0.0.1", farm.Port());
    // Lets the requests share a connection; opening a new one for each of some ten thousand would
    // be slow and could use up the local ports.
    client.set_keep_alive(true);
    // One more than the log keeps, so just the oldest entry is pushed out: numbers 2 to 10001 are
    // 10000 entries.
    const int total = 10001;
    for (int i = 1; i <= total; ++i)
        ASSERT_TRUE(client.Get(("/echo/submit.php?n=" + std::to_string(i)).c_str())) << i;
    auto log = client.Get("/log.json");
    ASSERT_TRUE(log);
    // The comma belongs to the pattern: without it, number 1 would also be found at the start of
    // 10 or 10001.
    EXPECT_EQ(log->body.find("{\"number\":1,"), std::string::npos);
    EXPECT_NE(log->body.find("{\"number\":2,"), std::string::npos);
    EXPECT_NE(log->body.find("{\"number\":10001,"), std::string::npos);
    // The field values are checked besides the numbers, to show that the entry itself is gone and
    // the rest were not merely renumbered. The closing quote keeps "1" from matching "10".
    EXPECT_EQ(log->body.find(R"({"name":"n","value":"1"})"), std::string::npos);
    EXPECT_NE(log->body.find(R"({"name":"n","value":"2"})"), std::string::npos);
}

} // namespace
} // namespace tarvelin::test

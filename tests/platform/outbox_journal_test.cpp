// The outbox's journal on disk: what is appended comes back in order with every field after a
// reopen; a half-written last record is dropped with one warning; damage before the end keeps the
// file aside and starts anew with what was read before it; when a write may first have reached
// the server survives a reopen; acknowledgements are compacted away; one process holds the file
// at a time.
#include "platform/backend/outbox_journal.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/platform_log.h"
#include "support/temporary_folder.h"

namespace {

using platform::JournalRecord;
using platform::JournalSync;
using platform::OutboxJournal;
namespace format = platform::journal_format;

// Every platform log line while the fixture lives.
class CapturedLog {
 public:
  // The sink keeps a reference to lines_, which is why lines_ is declared before it: built
  // earlier, destroyed later.
  CapturedLog() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(lines_)) {
    log_.sinks().push_back(sink_);
  }
  // Removes whichever sink is last, so a sink added to the shared logger during a test has to be
  // removed again before this runs.
  ~CapturedLog() { log_.sinks().pop_back(); }
  std::string text() const { return lines_.str(); }
  // Counts over everything logged since the fixture was built. A test that loops over cases
  // therefore compares with a count taken earlier in the same round.
  size_t count(const std::string& part) const {
    const std::string all = text();
    size_t n = 0;
    for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1)) ++n;
    return n;
  }

 private:
  std::ostringstream lines_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
  spdlog::logger& log_ = platform::platform_log();
};

// Everything follows from the sequence number, so a test can rebuild the expected record from the
// number alone. record(3) is an add_currency of 3 with key-3 for account-0; record(2) is an
// update_display_name with key-2 for account-2. reached_ms is left at its default.
JournalRecord record(uint64_t sequence) {
  JournalRecord made;
  made.sequence = sequence;
  made.call = sequence % 2 ? "add_currency" : "update_display_name";
  // Two shapes of request, one with a number and one with non-ASCII text, so multi-byte characters
  // pass through the file as well.
  made.request =
      sequence % 2
          ? nlohmann::json{{"currency", "CO"}, {"amount", static_cast<int>(sequence)}}
          : nlohmann::json{{"display_name", "Ente Ärger \xF0\x9F\xA6\x86 " + std::to_string(sequence)}};
  made.idempotency_key = "key-" + std::to_string(sequence);
  made.owner = {"ducktrail", "account-" + std::to_string(sequence % 3), "device-digest"};
  made.queued_ms = 1'700'000'000'000 + static_cast<int64_t>(sequence);
  return made;
}

std::vector<uint64_t> sequences(const std::vector<JournalRecord>& records) {
  std::vector<uint64_t> out;
  for (const auto& r : records) out.push_back(r.sequence);
  return out;
}

// The keys must be the ones the journal writes, since tests compare whole files byte for byte. The
// order they are listed in doesn't matter: nlohmann::json sorts object keys when it dumps them.
nlohmann::json payload_of(const JournalRecord& r) {
  return {{"seq", r.sequence},         {"call", r.call},
          {"request", r.request},      {"key", r.idempotency_key},
          {"title", r.owner.title_id}, {"account", r.owner.account_id},
          {"device", r.owner.device},  {"queued", r.queued_ms},
          {"reached", r.reached_ms}};
}

std::string frame_of(const JournalRecord& r) { return format::frame(payload_of(r).dump()); }

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file but makes no folders, so the parent folder has to exist before the call.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The iterator throws if the folder does not exist, and it returns entries in no particular order.
std::vector<std::filesystem::path> damaged_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().find(".damaged-") != std::string::npos)
      found.push_back(entry.path());
  return found;
}

class OutboxJournalTest : public ::testing::Test {
 protected:
  // A failed open is recorded as a test failure and gives back an Opened without a journal, so
  // callers assert on the journal before using it. The result also holds the file: it must be
  // destroyed or reset before the same path is opened again.
  OutboxJournal::Opened open(JournalSync sync = JournalSync::each_append) {
    auto opened = OutboxJournal::open(path, sync);
    if (!opened) ADD_FAILURE() << opened.error().message;
    return opened ? std::move(*opened) : OutboxJournal::Opened{};
  }
  // A journal file holding exactly `records`, as an append would write them.
  void lay_down(const std::vector<JournalRecord>& records) {
    std::string bytes;
    for (const auto& r : records) bytes += frame_of(r);
    write_file(path, bytes);
  }

  ducktrail::test_support::TemporaryFolder folder{"journal"};
  // Nothing creates the profile folder beforehand, so in a test that doesn't make it the journal's
  // own open has to.
  const std::filesystem::path path = folder / "profile" / "outbox.journal";
  CapturedLog log;
};

TEST_F(OutboxJournalTest, WritesComeBackInOrderWithEveryFieldAfterAReopen) {
  for (JournalSync sync : {JournalSync::each_append, JournalSync::none}) {
    SCOPED_TRACE(sync == JournalSync::none ? "without sync" : "synced");
    // Without this the second round would begin with records 1 and 3 of the first still waiting.
    std::filesystem::remove(path);
    {
      // The inner block ends the journal's life and lets go of the file, without which the reopen
      // below would be refused.
      auto opened = open(sync);
      ASSERT_TRUE(opened.journal);
      EXPECT_TRUE(opened.waiting.empty());
      EXPECT_EQ(opened.next_sequence, 1u);
      ASSERT_TRUE(opened.journal->append({record(1), record(2)}));
      ASSERT_TRUE(opened.journal->append({record(3)}));
      // Taking out the middle one of three leaves a gap, so the reopen must return 1 and 3 rather
      // than a plain run of numbers.
      ASSERT_TRUE(opened.journal->acknowledge(2));
      EXPECT_EQ(opened.journal->waiting(), 2u);
    }
    auto again = open(sync);
    ASSERT_EQ(sequences(again.waiting), (std::vector<uint64_t>{1, 3}));
    for (const auto& got : again.waiting) {
      const JournalRecord expected = record(got.sequence);
      EXPECT_EQ(got.call, expected.call);
      EXPECT_EQ(got.request, expected.request);
      EXPECT_EQ(got.idempotency_key, expected.idempotency_key);
      EXPECT_EQ(got.owner, expected.owner);
      EXPECT_EQ(got.queued_ms, expected.queued_ms);
      EXPECT_EQ(got.reached_ms, 0);
    }
    EXPECT_EQ(again.next_sequence, 4u) << "past the acknowledged write too";
    // The acknowledgement was compacted away when the file was read back.
    EXPECT_EQ(read_file(path), frame_of(record(1)) + frame_of(record(3)));
  }
  EXPECT_EQ(log.text(), "") << "a clean journal logs nothing";
}

TEST_F(OutboxJournalTest, AHalfWrittenLastRecordIsDroppedWithOneWarning) {
  const std::string good = frame_of(record(1)) + frame_of(record(2));
  const std::string last = frame_of(record(3));
  struct Case {
    const char* name;
    std::string tail;
  };
  std::string flipped = last;
  // One changed bit leaves the record's length as it was, so the length alone cannot give the
  // damage away.
  flipped[last.size() - 3] ^= 0x20;
  // Keeps the first 12 bytes and zeroes the rest: the file has its full length but not its
  // content.
  std::string zero_filled = last.substr(0, 12) + std::string(last.size() - 12, '\0');
  for (const Case& torn :
       {Case{"cut in its header", last.substr(0, 7)},
        Case{"cut in its payload", last.substr(0, last.size() - 9)}, Case{"a payload byte flipped", flipped},
        Case{"its payload never reached the disk", zero_filled},
        Case{"zero bytes past the end", last + std::string(4096, '\0')}}) {
    SCOPED_TRACE(torn.name);
    std::filesystem::create_directories(path.parent_path());
    write_file(path, good + torn.tail);
    const size_t warnings = log.count("dropped a half-written last record");
    {
      auto opened = open();
      // Only the case with 4096 extra zero bytes has a tail longer than one record, and there
      // record 3 is whole and must be kept. The flipped and zero-filled tails are exactly one
      // record long and lose it.
      const std::vector<uint64_t> expected =
          torn.tail.size() > last.size() ? std::vector<uint64_t>{1, 2, 3} : std::vector<uint64_t>{1, 2};
      EXPECT_EQ(sequences(opened.waiting), expected);
      EXPECT_EQ(log.count("dropped a half-written last record"), warnings + 1);
      EXPECT_EQ(read_file(path), torn.tail.size() > last.size() ? good + last : good)
          << "the tail is cut off";
      // If torn bytes were left in place, this record would land behind them and the next open
      // would meet damage before the end. Going from 2 or 3 to 9 also shows that gaps in the
      // numbering are accepted.
      ASSERT_TRUE(opened.journal->append({record(9)}));
    }
    EXPECT_EQ(sequences(open().waiting).back(), 9u) << "appends after the cut read back cleanly";
    EXPECT_TRUE(damaged_files(path.parent_path()).empty());
  }
}

TEST_F(OutboxJournalTest, DamageBeforeTheEndKeepsTheFileAndStartsANewOne) {
  const std::string first = frame_of(record(1));
  const std::string second = frame_of(record(2));
  const std::string third = frame_of(record(3));
  struct Case {
    const char* name;
    std::string bytes;
    const char* logged;
  };
  std::string bad_checksum = second;
  bad_checksum[20] ^= 0x01;
  // A record running past the end would look like a half-written last one if it stood alone. The
  // intact third record behind it makes this damage instead, so the file must be kept aside.
  std::string long_length = second;
  long_length[7] = '\x7f';  // claims a length past the end of the file; the third record is intact
  for (const Case& damaged :
       {Case{"a payload byte flipped", first + bad_checksum + third, "fails its checksum"},
        Case{"garbage between records", first + "garbage!" + second + third, "no record starts at byte"},
        Case{"a length past the end with records after it", first + long_length + third, "is cut short"}}) {
    SCOPED_TRACE(damaged.name);
    std::filesystem::create_directories(path.parent_path());
    // Files kept in earlier rounds stay in the folder, so the count goes from 0 to 1, 1 to 2 and 2
    // to 3.
    const size_t kept_before = damaged_files(path.parent_path()).size();
    write_file(path, damaged.bytes);
    {
      auto opened = open();
      EXPECT_EQ(sequences(opened.waiting), (std::vector<uint64_t>{1})) << "what was read before the damage";
      // Record 3 is intact in each case but lies behind the damage, so it is neither returned nor
      // counted: numbering goes on after record 1.
      EXPECT_EQ(opened.next_sequence, 2u);
    }
    EXPECT_NE(log.text().find(damaged.logged), std::string::npos) << log.text();
    const auto kept = damaged_files(path.parent_path());
    ASSERT_EQ(kept.size(), kept_before + 1) << "an earlier kept file is never overwritten";
    bool found = false;
    for (const auto& file : kept) found |= read_file(file) == damaged.bytes;
    EXPECT_TRUE(found) << "kept as it was, for inspection";
    EXPECT_EQ(read_file(path), first);
    EXPECT_EQ(sequences(open().waiting), (std::vector<uint64_t>{1})) << "the new journal is clean";
  }
  // One line for each of the three cases. The second open in each round must add none, as it finds
  // the new journal.
  EXPECT_EQ(log.count("is damaged"), 3u);
}

TEST_F(OutboxJournalTest, AcknowledgementsAreCompactedAway) {
  auto opened = open();
  ASSERT_TRUE(opened.journal->append({record(1), record(2)}));
  ASSERT_TRUE(opened.journal->acknowledge(1));
  // An acknowledgement is itself written to the file, so it first grows beyond its two records.
  // Only when nothing waits, or at a later rewrite, does it shrink.
  EXPECT_GT(opened.journal->file_size(), (frame_of(record(1)) + frame_of(record(2))).size());
  ASSERT_TRUE(opened.journal->acknowledge(2));
  EXPECT_EQ(opened.journal->file_size(), 0u) << "nothing waits: the file is emptied";
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  ASSERT_TRUE(opened.journal->acknowledge(2)) << "acknowledging twice is harmless";

  // A long queue that keeps one write waiting (another account's) is rewritten now and then.
  std::vector<JournalRecord> many;
  for (uint64_t s = 10; s < 610; ++s) many.push_back(record(s));
  ASSERT_TRUE(opened.journal->append(many));
  const uint64_t full = opened.journal->file_size();
  // Acknowledges 11 to 609, which is 599 of the 600 records, and leaves 10 waiting. With no
  // rewrite the file could only have grown past its full size, so ending below half of it proves
  // that one took place.
  for (uint64_t s = 11; s < 610; ++s) ASSERT_TRUE(opened.journal->acknowledge(s));
  EXPECT_LT(opened.journal->file_size(), full / 2);
  EXPECT_EQ(opened.journal->waiting(), 1u);
  // The journal must let go of the file first; a second open is refused even within the same
  // process.
  opened.journal.reset();
  auto again = open();
  EXPECT_EQ(sequences(again.waiting), (std::vector<uint64_t>{10}));
  // 609 was the highest number appended, so the next is 610 although only 10 still waits.
  EXPECT_EQ(again.next_sequence, 610u);
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".compacting"));
}

// When a try may first have reached the server survives a reopen, also when taken back, and the
// marks are compacted away; a record written before records had times reads as reached when the
// journal is opened (the safe side: it may have been tried).
TEST_F(OutboxJournalTest, WhenAWriteMayHaveReachedTheServerSurvivesAReopen) {
  JournalRecord tried = record(1);
  JournalRecord never = record(3);
  {
    auto opened = open();
    ASSERT_TRUE(opened.journal->append({tried, never}));
    ASSERT_TRUE(opened.journal->mark_reached(1, 1'700'000'123'456, true));
    ASSERT_TRUE(opened.journal->mark_reached(3, 1'700'000'123'999, true));
    // The later mark wins: record 3 had a time for a moment and must come back as 0, like a write
    // never tried.
    ASSERT_TRUE(opened.journal->mark_reached(3, 0, false)) << "it could not connect after all";
  }
  auto again = open();
  ASSERT_EQ(sequences(again.waiting), (std::vector<uint64_t>{1, 3}));
  EXPECT_EQ(again.waiting[0].reached_ms, 1'700'000'123'456);
  EXPECT_EQ(again.waiting[1].reached_ms, 0);
  // After the reopen the time stands in the record's own reached field, so the expected file is
  // two plain records with no marks behind them.
  tried.reached_ms = 1'700'000'123'456;
  EXPECT_EQ(read_file(path), frame_of(tried) + frame_of(never)) << "the marks were compacted away";
  again.journal.reset();

  // Only the two time fields are removed and the frame is made anew, so the record passes as valid
  // and nothing but the missing times is tested.
  nlohmann::json older = payload_of(record(5));
  older.erase("queued");
  older.erase("reached");
  write_file(path, format::frame(older.dump()));
  // The moment of opening isn't known exactly, so the clock is read before and after and the
  // filled-in time must lie between. A missing queued time is not filled in and stays 0.
  const int64_t before = now_ms();
  auto old_file = open();
  ASSERT_EQ(old_file.waiting.size(), 1u);
  EXPECT_EQ(old_file.waiting[0].queued_ms, 0);
  EXPECT_GE(old_file.waiting[0].reached_ms, before);
  EXPECT_LE(old_file.waiting[0].reached_ms, now_ms());
}

TEST_F(OutboxJournalTest, OneProcessHoldsTheJournalAndUnusablePlacesAreNamed) {
  auto held = open();
  ASSERT_TRUE(held.journal);
  // Calls the journal directly because the fixture's open() would record the expected refusal as a
  // test failure. held has to stay alive up to here.
  auto second = OutboxJournal::open(path, JournalSync::each_append);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message,
            "the outbox journal " + path.string() + " is in use by another game process on this data folder");

  // A regular file where a folder is needed makes the path unusable for every user, root included,
  // which a folder's permissions would not.
  write_file(folder / "a-file", "x");
  const auto under_a_file = folder / "a-file" / "outbox.journal";
  auto refused = OutboxJournal::open(under_a_file, JournalSync::each_append);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find(under_a_file.string()), std::string::npos)
      << refused.error().message;
}

}  // namespace

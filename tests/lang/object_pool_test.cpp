// The object pool: slots of every size hold their bytes apart, are used again
// once freed (also after a free on another thread), and a render over a long
// history takes no new memory the second time.

#include "lang/object_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lang/value.h"
#include "template/template.h"

namespace spinwatch::lang {
namespace {

// All 3300 blocks (300 rounds of 11 sizes) stay allocated until every one is filled, so if two
// slots overlap, the later fill damages the earlier block before the check reads it.
TEST(ObjectPool, BlocksOfEverySizeKeepTheirBytesAndAreUsedAgain) {
  // Either side of each slot size and of the largest pooled size.
  const std::size_t sizes[] = {1, 15, 16, 17, 48, 100, 136, 511, 512, 513, 4000};
  const auto fill = [&](std::vector<std::pair<void*, std::size_t>>& blocks) {
    for (int round = 0; round < 300; ++round) {
      for (std::size_t size : sizes) {
        void* p = object_pool::allocate(size);
        // The fill value is the block's index modulo 251, taken before the block is appended. It
        // fits in a byte and differs between neighbours: block 250 holds 250 and block 251 holds
        // 0.
        std::memset(p, static_cast<int>(blocks.size() % 251), size);
        blocks.emplace_back(p, size);
      }
    }
  };
  const auto check_and_free = [](std::vector<std::pair<void*, std::size_t>>& blocks) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const auto* bytes = static_cast<const unsigned char*>(blocks[i].first);
      for (std::size_t b = 0; b < blocks[i].second; ++b)
        ASSERT_EQ(bytes[b], i % 251) << "block " << i << " of " << blocks[i].second << " bytes";
    }
    for (auto& [p, size] : blocks) object_pool::deallocate(p, size);
    blocks.clear();
  };
  std::vector<std::pair<void*, std::size_t>> blocks;
  fill(blocks);
  check_and_free(blocks);
  // Read once everything is freed: the second round asks for the same sizes in the same order, so
  // it must fit in what the first one reserved.
  const std::size_t reserved = object_pool::reserved_bytes();
  fill(blocks);
  check_and_free(blocks);
  EXPECT_EQ(object_pool::reserved_bytes(), reserved);
}

TEST(ObjectPool, ObjectsMadeOnOneThreadAreFreedOnAnother) {
  std::vector<Value> made;
  // join() ends the writing thread before this one touches the vector, so no lock is needed, and
  // the values outlive the thread that made them.
  std::thread([&] {
    for (int i = 0; i < 1000; ++i) made.push_back(Value::str("text number " + std::to_string(i)));
  }).join();
  EXPECT_EQ(made[999].as_str(), "text number 999");
  made.clear();  // into this thread's pool
  std::vector<Value> again;
  for (int i = 0; i < 1000; ++i) again.push_back(Value::str(std::to_string(i)));
  EXPECT_EQ(again[500].as_str(), "500");
}

TEST(ObjectPool, ARenderOfALongHistoryTakesNoNewMemoryTheSecondTime) {
  if (!object_pool::POOLED) GTEST_SKIP() << "objects come from the general heap here";
  template_::Template history(
      "% for n, t in enumerate(history, 1):\n"
      "{{n}}. {{t['artist']}} - {{t['title']}} {{[t] * 2}}\n"
      "% end\n");
  // Builds fresh records on each call, so in the second call both the records and the render's own
  // objects have to fit in memory already reserved.
  const auto render = [&] {
    std::vector<Value> records;
    for (int i = 0; i < 5000; ++i) {
      records.push_back(Value::dict({{Value::str("artist"), Value::str("A" + std::to_string(i))},
                                     {Value::str("title"), Value::str("T")}}));
    }
    return history.render({{"history", Value::list(std::move(records))}});
  };
  const std::string first = render();
  const std::size_t reserved = object_pool::reserved_bytes();
  EXPECT_EQ(render(), first);
  EXPECT_EQ(object_pool::reserved_bytes(), reserved);
  // enumerate starts at 1, so number 5000 is the record made with i = 4999.
  EXPECT_NE(first.find("5000. A4999 - T [{&#039;artist&#039;: &#039;A4999&#039;"),
            std::string::npos);
}

}  // namespace
}  // namespace spinwatch::lang

// Reading the fleet's Redis address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fleet/redis_url.h"

namespace quillet::fleet {
namespace {

TEST(RedisUrl, ReadsEveryPartOrNamesWhatIsWrong) {
  struct Case {
    const char* url;
    RedisUrlProblem problem;
    const char* host;
    int port;
    int database;
    const char* user;
    const char* password;
  };
  const Case cases[] = {
      {"redis://127.0.0.1:6379/0", RedisUrlProblem::kNone, "127.0.0.1", 6379, 0, "", ""},
      {"redis://redis.example:7000/3", RedisUrlProblem::kNone, "redis.example", 7000, 3, "", ""},
      {"redis://host", RedisUrlProblem::kNone, "host", 6379, 0, "", ""},
      {"redis://host/", RedisUrlProblem::kNone, "host", 6379, 0, "", ""},
      {"redis://:s3cret@host:6380/1", RedisUrlProblem::kNone, "host", 6380, 1, "", "s3cret"},
      {"redis://s3cret@host", RedisUrlProblem::kNone, "host", 6379, 0, "", "s3cret"},
      {"redis://fleet:p%40ss%3Aword@host", RedisUrlProblem::kNone, "host", 6379, 0, "fleet", "p@ss:word"},
      {"redis://:a@b@host", RedisUrlProblem::kNone, "host", 6379, 0, "", "a@b"},
      {"redis://[::1]:6390/2", RedisUrlProblem::kNone, "::1", 6390, 2, "", ""},
      {"redis://[::1]", RedisUrlProblem::kNone, "::1", 6379, 0, "", ""},
      {"rediss://host:6380/0", RedisUrlProblem::kTlsUnavailable, "", 0, 0, "", ""},
      {"http://host:6379", RedisUrlProblem::kNotRedis, "", 0, 0, "", ""},
      {"host:6379", RedisUrlProblem::kNotRedis, "", 0, 0, "", ""},
      {"", RedisUrlProblem::kNotRedis, "", 0, 0, "", ""},
      {"redis://", RedisUrlProblem::kBadHost, "", 0, 0, "", ""},
      {"redis://:6379", RedisUrlProblem::kBadHost, "", 0, 0, "", ""},
      {"redis://ho st:6379", RedisUrlProblem::kBadHost, "", 0, 0, "", ""},
      {"redis://[::1:6379", RedisUrlProblem::kBadHost, "", 0, 0, "", ""},
      {"redis://[::1]x", RedisUrlProblem::kBadHost, "", 0, 0, "", ""},
      {"redis://host:", RedisUrlProblem::kBadPort, "", 0, 0, "", ""},
      {"redis://host:0", RedisUrlProblem::kBadPort, "", 0, 0, "", ""},
      {"redis://host:65536", RedisUrlProblem::kBadPort, "", 0, 0, "", ""},
      {"redis://host:63a9", RedisUrlProblem::kBadPort, "", 0, 0, "", ""},
      {"redis://host:-1", RedisUrlProblem::kBadPort, "", 0, 0, "", ""},
      {"redis://host:6379/x", RedisUrlProblem::kBadDatabase, "", 0, 0, "", ""},
      {"redis://host:6379/-1", RedisUrlProblem::kBadDatabase, "", 0, 0, "", ""},
      {"redis://host:6379/0/1", RedisUrlProblem::kBadDatabase, "", 0, 0, "", ""},
      {"redis://:p%4@host", RedisUrlProblem::kBadEscape, "", 0, 0, "", ""},
      {"redis://:p%zz@host", RedisUrlProblem::kBadEscape, "", 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const RedisUrlResult result = ParseRedisUrl(c.url);
    EXPECT_EQ(result.problem, c.problem);
    ASSERT_EQ(result.Ok(), c.problem == RedisUrlProblem::kNone);
    if (!result.Ok()) continue;
    EXPECT_EQ(result.address->host, c.host);
    EXPECT_EQ(result.address->port, c.port);
    EXPECT_EQ(result.address->database, c.database);
    EXPECT_EQ(result.address->user, c.user);
    EXPECT_EQ(result.address->password, c.password);
  }
}

TEST(RedisUrl, ThePasswordOfTheUrlComesBeforeTheEnvironments) {
  EXPECT_EQ(ParseRedisUrl("redis://host", "from-env").address->password, "from-env");
  EXPECT_EQ(ParseRedisUrl("redis://:in-url@host", "from-env").address->password, "in-url");
  ::setenv("QUILLET_REDIS_PASSWORD", "env-secret", 1);
  EXPECT_EQ(RedisPasswordFromEnvironment(), "env-secret");
  ::unsetenv("QUILLET_REDIS_PASSWORD");
  EXPECT_EQ(RedisPasswordFromEnvironment(), "");
}

}  // namespace
}  // namespace quillet::fleet

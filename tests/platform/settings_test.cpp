// The settings table as the environment reaches it: each spelling of an encoding.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/settings.h"

namespace {

// One text for HANREAD_ENCODING and the encoding it must select.
struct Spelling {
  const char* text;
  DocumentEncoding encoding;
};

// Close spellings may differ in meaning: "KS_C_5601" selects EUC-KR, but "ks_c_5601-1987" selects
// CP949. Likewise "utf-16" leaves the byte order open, while the le and be forms fix it.
const Spelling kEncodingSpellings[] = {
    {"auto", DocumentEncoding::kAuto},           {"AUTO", DocumentEncoding::kAuto},
    {"euc-kr", DocumentEncoding::kEucKr},        {"EUC-KR", DocumentEncoding::kEucKr},
    {"euckr", DocumentEncoding::kEucKr},         {"euc_kr", DocumentEncoding::kEucKr},
    {"ksc5601", DocumentEncoding::kEucKr},       {"KS_C_5601", DocumentEncoding::kEucKr},
    {"korean", DocumentEncoding::kEucKr},        {"csEUCKR", DocumentEncoding::kEucKr},
    {"iso-ir-149", DocumentEncoding::kEucKr},    {"cp949", DocumentEncoding::kCp949},
    {"CP949", DocumentEncoding::kCp949},         {"uhc", DocumentEncoding::kCp949},
    {"UHC", DocumentEncoding::kCp949},           {"windows-949", DocumentEncoding::kCp949},
    {"ms949", DocumentEncoding::kCp949},         {"ks_c_5601-1987", DocumentEncoding::kCp949},
    {"utf-8", DocumentEncoding::kUtf8},          {"UTF-8", DocumentEncoding::kUtf8},
    {"utf8", DocumentEncoding::kUtf8},           {"Utf_8", DocumentEncoding::kUtf8},
    {"utf-16", DocumentEncoding::kUtf16},        {"UTF16", DocumentEncoding::kUtf16},
    {"utf-16le", DocumentEncoding::kUtf16Le},    {"UTF-16LE", DocumentEncoding::kUtf16Le},
    {"utf16be", DocumentEncoding::kUtf16Be},     {"ucs-2le", DocumentEncoding::kUtf16Le},
};

TEST(Settings, EncodingsAreTakenInAnyCaseAndByTheirOtherNames) {
  // Points the configuration directory at a path that should not exist, so that a user's own
  // settings file cannot affect the result.
  setenv("XDG_CONFIG_HOME", "/nonexistent/hanread-test-config", 1);
  for (const Spelling& spelling : kEncodingSpellings) {
    // Starts from a value other than the expected one, since otherwise an ignored spelling could
    // pass. Rows expecting kAuto start from kEucKr, the others from kAuto.
    settings.encoding = DocumentEncoding::kAuto == spelling.encoding ? DocumentEncoding::kEucKr : DocumentEncoding::kAuto;
    setenv("HANREAD_ENCODING", spelling.text, 1);
    // The variable must be set before this call, which is what carries it into settings.
    settings_read();
    EXPECT_EQ(settings.encoding, spelling.encoding) << spelling.text;
  }
  unsetenv("HANREAD_ENCODING");
}

}  // namespace

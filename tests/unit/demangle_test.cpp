// The report's demangler against the C++ runtime's own, abi::__cxa_demangle,
// as the oracle: every name it accepts must read exactly as the oracle
// shows it, cut short where the buffer ends; a name it does not know must
// be refused, never shown wrong.
#include "console/demangle.h"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The oracle's text, or "" when it refuses the name.
std::string oracle(const std::string& name) {
  int status = -1;
  char* shown = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  std::string text = status == 0 ? shown : "";
  std::free(shown);
  return text;
}

// Ours, into a buffer of `size` bytes; "refused" when it returns false.
// The name is passed in a block of exactly its size, so that a read past
// its end is one the address sanitizer sees (a string's spare capacity
// would hide it).
std::string ours(const std::string& name, std::size_t size = 256) {
  std::vector<char> exact(name.c_str(), name.c_str() + name.size() + 1);
  std::vector<char> buffer(size + 1, '#');
  if (!demangle(exact.data(), buffer.data(), size)) return "refused";
  EXPECT_EQ(buffer[size], '#') << name << ": written past the buffer";
  return buffer.data();
}

void expect_as_oracle(const std::string& name) {
  std::string want = oracle(name);
  ASSERT_NE(want, "") << name << ": the oracle refuses it";
  EXPECT_EQ(ours(name), want.substr(0, 255)) << name;
}

std::vector<std::string> program_names() {
  std::ifstream file(QAV_DEMANGLE_NAMES);
  std::vector<std::string> names;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line[0] != '#') names.push_back(line);
  }
  return names;
}

TEST(Demangle, EveryNameOfTheProgram) {
  std::vector<std::string> names = program_names();
  ASSERT_GT(names.size(), 200u) << "read from " << QAV_DEMANGLE_NAMES;
  for (const std::string& name : names) expect_as_oracle(name);
}

TEST(Demangle, HarderNames) {
  const char* names[] = {
      // templates, their parameters and substitutions
      "_ZSt3minImERKT_S2_S2_",
      "_Z1fIiiEvT_T0_S0_S_",
      "_ZN1AIiE1BIcE1fIlEEvT_",
      "_ZNSt6vectorIiSaIiEE9push_backERKi",
      "_ZNSt10unique_ptrI1ASt14default_deleteIS0_EED2Ev",
      "_ZSt4moveIRiEONSt16remove_referenceIT_E4typeEOS2_",
      "_Z1fIRiEvOT_",
      "_Z1fOiRS_",
      "_Z1fOiOS_",  // & && is &, && && is &&
      "_Z1fILb1ELin5ELm10ELc65EEvv",
      // the standard abbreviations, in their long form before a constructor
      "_ZNSsC1ERKSs",
      "_ZNSdD1Ev",
      "_Z1fSiSoSaIcESbIwE",
      // function pointers, arrays, member pointers
      "_Z1fPFvvE",
      "_Z1fPFPFvvEvE",
      "_Z1fPFPivE",
      "_Z1fPFRA10_ivE",
      "_ZN1A1fEPFvPvES0_",
      "_Z1fRKPFvvE",
      "_Z1fPA10_PA2_i",
      "_Z1fRKA10_i",
      "_Z1fM1AKFviE",
      "_Z1hM1AKFivES1_MS_FivE",
      "_Z1fM1APFvvE",
      "_Z1fPM1AFvvE",
      "_Z1fIFvvREEvv",
      "_Z1fIiEPFvT_Ev",
      "_Z1fIiEKPFvvEv",
      "_Z1fPKcz",
      // operators, constructors, destructors, method qualifiers
      "_ZN1AltIiEEvv",
      "_ZN1AlSIiEEvv",
      "_ZN1AnwEm",
      "_ZN1AdaEPv",
      "_ZNSt8functionIFviEEclEi",
      "_ZN1AcvPFvvEEv",
      "_ZNKO1A1fEv",
      "_ZNrVK1A1fEv",
      "_ZN12_GLOBAL__N_11AC2ERKS0_",
      "_ZN1A1BIiED0Ev",
      // local names, special names, ABI tags, clones
      "_ZZN1A1fEvE1x_0",
      "_ZZ1fvEN1A1gEv",
      "_ZGVZ1fvE1x",
      "_ZTV6Stream",
      "_ZThn8_N1A1fEv",
      "_ZTv0_n24_N1A1fEv",
      "_ZN1AB5cxx111fEv",
      "_ZL5count",
      "_Z4stoptm.isra.0.cold",
      "_Z4stoptm.constprop.0.part.1",
  };
  for (const char* name : names) expect_as_oracle(name);
}

TEST(Demangle, RefusesWhatItDoesNotKnow) {
  const char* names[] = {
      // malformed or cut short: the oracle refuses them too
      "",
      "_Z",
      "_Z1",
      "_Z5abc",
      "_ZN1A1fE1",
      "_Z1fIiEv",
      "_Z1fT_",
      "_ZN1AIiE1fEvT_",
      "_Z1fS_",
      "_Z1fPS0_",
      "_ZNC1Ev",
      "_ZN1AD6Ev",
      "_Z4stoptm.",
      "_Z4stoptm.A",
      "_Z1fILiEEvv",
      "_Z1fv.cold.",
      "_Z99999999999999999999f",
      "1fv",
      "f",
      "_ZLeq",
      "_Z4asto.sp",
      "_ZZ1fvEdecl",
      // shown by the oracle, beyond what is needed here: packs, lambdas,
      // expressions, decltype, vector and complex types
      "_Z1fIJidEEvDpT_",
      "_ZZ4mainENKUlvE_clEv",
      "_ZN1AIXadL_Z1fvEEE1gEv",
      "_Z3fooILi3EEvRAT__i",
      "_Z1fDTcl1gEE",
      "_Z1fDv4_f",
      "_Z1fCd",
      "_Z1fu3foo",
      "_ZZ1fvEs",
      // shown by the oracle in ways of its own: references to references
      // written out, or a collapsed one substituted, qualified functions
      // outside a member pointer, identifiers of other bytes
      "_Z1fRRi",
      "_Z1fIOiEvRT_S2_",
      "_Z1fPKFvvE",
      "_Z1E1qMc1(",
      // a type named by an operator, its qualifier shown once by the oracle
      // where the substitution would repeat it
      "_ZStcvKSt1citKStcvStcvKSt1citKStcvSivSivStoo",
      // a special name cut after its first letter
      "_ZT",
      "_ZG",
  };
  for (const char* name : names) EXPECT_EQ(ours(name), "refused") << name;
}

// Every prefix of a name, however it is cut, is read no further than its
// end: refused, or shown as the oracle shows it.
TEST(Demangle, CutShortNames) {
  for (const std::string& name : program_names()) {
    for (std::size_t length = 0; length < name.size(); ++length) {
      std::string cut = name.substr(0, length);
      std::string shown = ours(cut);
      if (shown != "refused") {
        EXPECT_EQ(shown, oracle(cut)) << cut;
      }
    }
  }
}

TEST(Demangle, CutShortAtTheBuffer) {
  // std::array<std::array<std::array<...<int, 1ul>...: 437 bytes shown.
  std::string name = "_Z1f";
  for (int i = 0; i < 20; ++i) name += "St5arrayI";
  name += "i";
  for (int i = 0; i < 20; ++i) name += "Lm1EE";
  std::string want = oracle(name);
  ASSERT_GT(want.size(), 255u);
  EXPECT_EQ(ours(name), want.substr(0, 255));
  for (std::size_t size : {1, 2, 5, 40}) {
    EXPECT_EQ(ours(name, size), want.substr(0, size - 1)) << size;
  }
}

// S<n>_: the substitution numbered n (S_ is 0).
std::string substitution(int n) {
  if (n == 0) return "S_";
  const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string seq;
  for (int rest = n - 1; rest > 0 || seq.empty(); rest /= 36) {
    seq.insert(seq.begin(), digits[rest % 36]);
  }
  return "S" + seq + "_";
}

// Substitutions that double the text at each step, and nesting past any
// reasonable depth: a bounded amount of work and stack, then a result.
TEST(Demangle, HugeAndDeepNames) {
  // f(A, B<A, A>, B<B<A, A>, B<A, A> >, ...): S_ is A, S0_ is B.
  std::string doubling = "_Z1f1A1BIS_S_E";
  for (int n = 2; n < 18; ++n) {
    doubling += "S0_I" + substitution(n) + substitution(n) + "E";
  }
  std::string want = oracle(doubling);
  ASSERT_GT(want.size(), 100000u);
  EXPECT_EQ(ours(doubling), want.substr(0, 255));

  std::string deep = "_Z1f" + std::string(100000, 'P') + "i";
  EXPECT_EQ(ours(deep), "refused");
  std::string nested = "_Z1f";
  for (int i = 0; i < 5000; ++i) nested += "N1AIS_";
  EXPECT_EQ(ours(nested), "refused");
}

}  // namespace

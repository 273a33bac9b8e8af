// A recursive-descent reader of Itanium C++ ABI names into a small tree of
// nodes (kept in one array, no allocation), then a writer that prints the
// tree as abi::__cxa_demangle does. Whatever it does not know (expressions,
// packs, lambdas, decltype...) makes it refuse the whole name: the report
// then shows the name as the linker knows it.
#include "console/demangle.h"

#include <cstdint>
#include <cstring>

namespace {

// The tables are characters in fixed widths, not pointers: nothing in them
// is relocated when the program starts.
struct Builtin {
  char code[3];
  char text[19];
};
constexpr Builtin builtins[] = {
    {"v", "void"},
    {"w", "wchar_t"},
    {"b", "bool"},
    {"c", "char"},
    {"a", "signed char"},
    {"h", "unsigned char"},
    {"s", "short"},
    {"t", "unsigned short"},
    {"i", "int"},
    {"j", "unsigned int"},
    {"l", "long"},
    {"m", "unsigned long"},
    {"x", "long long"},
    {"y", "unsigned long long"},
    {"n", "__int128"},
    {"o", "unsigned __int128"},
    {"f", "float"},
    {"d", "double"},
    {"e", "long double"},
    {"g", "__float128"},
    {"z", "..."},
    {"Dd", "decimal64"},
    {"De", "decimal128"},
    {"Df", "decimal32"},
    {"Dh", "half"},
    {"Di", "char32_t"},
    {"Ds", "char16_t"},
    {"Du", "char8_t"},
    {"Da", "auto"},
    {"Dc", "decltype(auto)"},
    {"Dn", "decltype(nullptr)"},
};

// Integer literals of these types are written with a suffix; others in a
// cast, "(char)65".
struct Suffix {
  char code;
  char text[4];
};
constexpr Suffix suffixes[] = {{'i', ""},   {'j', "u"},  {'l', "l"},
                               {'m', "ul"}, {'x', "ll"}, {'y', "ull"}};
constexpr char literal_types[] = "bcahstijlmxywno";

struct Operator {
  char code[3];
  char text[10];  // after "operator"
};
constexpr Operator operators[] = {
    {"nw", " new"}, {"na", " new[]"}, {"dl", " delete"}, {"da", " delete[]"},
    {"ps", "+"},    {"ng", "-"},      {"ad", "&"},       {"de", "*"},
    {"co", "~"},    {"pl", "+"},      {"mi", "-"},       {"ml", "*"},
    {"dv", "/"},    {"rm", "%"},      {"an", "&"},       {"or", "|"},
    {"eo", "^"},    {"aS", "="},      {"pL", "+="},      {"mI", "-="},
    {"mL", "*="},   {"dV", "/="},     {"rM", "%="},      {"aN", "&="},
    {"oR", "|="},   {"eO", "^="},     {"ls", "<<"},      {"rs", ">>"},
    {"lS", "<<="},  {"rS", ">>="},    {"eq", "=="},      {"ne", "!="},
    {"lt", "<"},    {"gt", ">"},      {"le", "<="},      {"ge", ">="},
    {"ss", "<=>"},  {"nt", "!"},      {"aa", "&&"},      {"oo", "||"},
    {"pp", "++"},   {"mm", "--"},     {"cm", ","},       {"pm", "->*"},
    {"pt", "->"},   {"cl", "()"},     {"ix", "[]"},      {"qu", "?"},
};

// The standard abbreviations, after "std::". The long form is the one a
// constructor's or destructor's class is shown in.
struct Abbreviation {
  char code;
  char short_form[13];
  char long_form[68];
  char class_name[15];
};
constexpr Abbreviation abbreviations[] = {
    {'a', "allocator", "allocator", "allocator"},
    {'b', "basic_string", "basic_string", "basic_string"},
    {'s', "string",
     "basic_string<char, std::char_traits<char>, std::allocator<char> >",
     "basic_string"},
    {'i', "istream", "basic_istream<char, std::char_traits<char> >",
     "basic_istream"},
    {'o', "ostream", "basic_ostream<char, std::char_traits<char> >",
     "basic_ostream"},
    {'d', "iostream", "basic_iostream<char, std::char_traits<char> >",
     "basic_iostream"},
};

enum Kind : std::uint8_t {
  text,           // text as it is: a name, a builtin type, "std"
  nested,         // a::b
  templated,      // a<b>
  list,           // item a, then the rest b (arguments, parameters)
  qualified,      // a const (flags)
  pointer,        // a*
  lvalue,         // a&
  rvalue,         // a&&
  function,       // the type a (b) flags
  array,          // a [text]
  member,         // b a::*
  encoding,       // c a(b) flags: a function
  local,          // a::b, b declared in function a
  special,        // text a: "guard variable for a"
  literal,        // number text of builtin type flags
  tagged,         // a[abi:b]
  operator_name,  // operator text
  conversion,     // operator a
  structor,       // a, or ~a (flags): a constructor or destructor
  abbreviation,   // std::... (flags: entry, long form)
  clone,          // a [clone text]
};

// Qualifiers, in the order they are shown.
constexpr std::uint8_t is_const = 1, is_volatile = 2, is_restrict = 4,
                       is_lvalue = 8, is_rvalue = 16;
constexpr std::uint8_t long_form = 0x80;  // of an abbreviation
// A reference collapsed from two, or a member function's type without its
// qualifiers: substituted later, it is shown in ways of its own.
constexpr std::uint8_t odd_when_substituted = 0x40;

struct Node {
  Kind kind;
  std::uint8_t flags;
  std::int16_t a, b, c;
  const char* text;
  std::size_t length;
};

constexpr int max_nodes = 256;
constexpr int max_substitutions = 128;
constexpr int max_depth = 64;  // of the reader's recursion, and the writer's
constexpr int none = -1;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// Whether the type has a part to show after what it applies to: it is, or
// leads to, a function or an array.
bool has_right(const Node* nodes, int node) {
  const Node& n = nodes[node];
  switch (n.kind) {
    case function:
    case array:
      return true;
    case pointer:
    case lvalue:
    case rvalue:
    case qualified:
      return has_right(nodes, n.a);
    case member:
      return has_right(nodes, n.b);
    default:
      return false;
  }
}

// Reads a mangled name into nodes. A failure is sticky: every function
// returns node 0 (an empty text) once it is set, and loops stop on it.
class Reader {
 public:
  Reader(const char* name, const char* end) : at_(name), end_(end) {
    add(text);
  }
  int mangled_name();
  bool failed() const { return failed_; }
  const Node* nodes() const { return nodes_; }

 private:
  // Counts the depth of the recursion; too deep is a failure.
  struct Nesting {
    explicit Nesting(Reader& reader) : owner(reader) {
      if (++owner.depth_ > max_depth) owner.fail();
    }
    ~Nesting() { --owner.depth_; }
    Reader& owner;
  };

  int fail() {
    failed_ = true;
    return 0;
  }
  char peek(std::size_t ahead = 0) const {
    return static_cast<std::size_t>(end_ - at_) > ahead ? at_[ahead] : '\0';
  }
  bool next(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  int add(Kind kind, int a = none, int b = none, int c = none,
          std::uint8_t flags = 0, const char* text = nullptr,
          std::size_t length = 0);
  Kind kind_of(int node) const { return nodes_[node].kind; }
  void candidate(int node);
  int substitution();
  std::size_t number();
  int source_name();
  int unqualified_name();
  int operator_name();
  int std_name();
  int unscoped_name(int* arguments);
  int nested_name(int* arguments, std::uint8_t* qualifiers);
  int local_name(int* arguments);
  int name(int* arguments, std::uint8_t* qualifiers);
  int structor(int prefix);
  int encoding(bool whole);
  int special_name();
  void call_offset();
  int clones(int node);
  int type();
  int builtin();
  int qualified_type();
  int reference(Kind kind);
  int function_type();
  bool returns_badly(int result) const;
  int parameters(bool whole);
  int declared_parameters(int result, bool whole);
  int array_type();
  int member_type();
  int template_parameter();
  int template_arguments();
  int literal_argument();
  int append(int list, int* last, int item);
  std::uint8_t cv_qualifiers();
  bool ends_parameters(bool whole) const;

  const char* at_;
  const char* end_;
  bool failed_ = false;
  int depth_ = 0;
  Node nodes_[max_nodes];
  int count_ = 0;
  std::int16_t substitutions_[max_substitutions];
  int substitution_count_ = 0;
  int substitutions_used_ = 0;
  int scope_arguments_ = none;  // what T_ names: the function's arguments
};

int Reader::add(Kind kind, int a, int b, int c, std::uint8_t flags,
                const char* text, std::size_t length) {
  if (failed_) return 0;
  if (count_ == max_nodes) return fail();
  nodes_[count_] = Node{kind,
                        flags,
                        static_cast<std::int16_t>(a),
                        static_cast<std::int16_t>(b),
                        static_cast<std::int16_t>(c),
                        text,
                        length};
  return count_++;
}

void Reader::candidate(int node) {
  if (failed_) return;
  if (substitution_count_ == max_substitutions) {
    fail();
    return;
  }
  substitutions_[substitution_count_++] = static_cast<std::int16_t>(node);
}

// _Z <encoding> [clones], or _Z <special name>
int Reader::mangled_name() {
  int node = peek() == 'G' || peek() == 'T' ? special_name() : encoding(true);
  // An object's name takes no clone.
  if (kind_of(node) != Kind::encoding && kind_of(node) != special &&
      peek() == '.') {
    return fail();
  }
  node = clones(node);
  if (at_ != end_) return fail();
  return node;
}

// S_, S<base 36>_ or an abbreviation (St is read by its callers).
int Reader::substitution() {
  ++at_;
  char c = peek();
  for (int i = 0;
       i < static_cast<int>(sizeof abbreviations / sizeof abbreviations[0]);
       ++i) {
    if (abbreviations[i].code == c) {
      ++at_;
      return add(abbreviation, none, none, none, static_cast<std::uint8_t>(i));
    }
  }
  std::size_t index = 0;
  if (!next('_')) {
    while (is_digit(peek()) || (peek() >= 'A' && peek() <= 'Z')) {
      char digit = peek();
      index = index * 36 + static_cast<std::size_t>(is_digit(digit)
                                                        ? digit - '0'
                                                        : digit - 'A' + 10);
      if (index > max_substitutions) return fail();
      ++at_;
    }
    if (!next('_')) return fail();
    ++index;
  }
  if (index >= static_cast<std::size_t>(substitution_count_)) return fail();
  int node = substitutions_[index];
  ++substitutions_used_;
  return nodes_[node].flags & odd_when_substituted ? fail() : node;
}

std::size_t Reader::number() {
  if (!is_digit(peek())) {
    fail();
    return 0;
  }
  std::size_t value = 0;
  while (is_digit(peek())) {
    value = value * 10 + static_cast<std::size_t>(peek() - '0');
    if (value > 100000) {
      fail();
      return 0;
    }
    ++at_;
  }
  return value;
}

int Reader::source_name() {
  std::size_t length = number();
  if (failed_ || length == 0 || length > static_cast<std::size_t>(end_ - at_)) {
    return fail();
  }
  const char* name = at_;
  at_ += length;
  // An identifier; any other byte would make its own spacing rules.
  for (std::size_t i = 0; i < length; ++i) {
    char c = name[i];
    if (!(is_lower(c) || is_digit(c) || (c >= 'A' && c <= 'Z') || c == '_' ||
          c == '$' || c == '.')) {
      return fail();
    }
  }
  // _GLOBAL__N_1: the anonymous namespace ('.' or '$' on some systems).
  if (length >= 10 && std::memcmp(name, "_GLOBAL_", 8) == 0 &&
      (name[8] == '_' || name[8] == '.' || name[8] == '$') && name[9] == 'N') {
    const char* shown = "(anonymous namespace)";
    return add(text, none, none, none, 0, shown, std::strlen(shown));
  }
  return add(text, none, none, none, 0, name, length);
}

// A source name or an operator, with its ABI tags.
int Reader::unqualified_name() {
  if (next('L') && !is_digit(peek())) return fail();  // internal linkage
  int node = is_digit(peek())   ? source_name()
             : is_lower(peek()) ? operator_name()
                                : fail();
  while (!failed_ && next('B')) node = add(tagged, node, source_name());
  return node;
}

int Reader::operator_name() {
  if (peek() == 'c' && peek(1) == 'v') {
    at_ += 2;
    return add(conversion, type());
  }
  for (const Operator& entry : operators) {
    if (entry.code[0] == peek() && entry.code[1] == peek(1)) {
      at_ += 2;
      return add(Kind::operator_name, none, none, none, 0, entry.text,
                 std::strlen(entry.text));
    }
  }
  return fail();
}

// St <unqualified name>: a name in std.
int Reader::std_name() {
  at_ += 2;
  int scope = add(text, none, none, none, 0, "std", 3);
  return add(nested, scope, unqualified_name());
}

// [St] <unqualified name> [<template arguments>]
int Reader::unscoped_name(int* arguments) {
  int node;
  if (peek() == 'S' && peek(1) == 't') {
    node = std_name();
  } else {
    node = unqualified_name();
  }
  if (peek() != 'I') return node;
  candidate(node);
  int list = template_arguments();
  if (arguments != nullptr) *arguments = list;
  return add(templated, node, list);
}

// N [qualifiers] <prefix>... E. Every prefix but the whole name may be
// substituted later, unless it was itself a substitution.
int Reader::nested_name(int* arguments, std::uint8_t* qualifiers) {
  Nesting nesting(*this);
  ++at_;
  std::uint8_t own = cv_qualifiers();
  if (next('R'))
    own |= is_lvalue;
  else if (next('O'))
    own |= is_rvalue;
  if (qualifiers != nullptr)
    *qualifiers = own;
  else if (own != 0)
    return fail();
  int node = none;
  bool substituted = false;
  while (!failed_ && !next('E')) {
    substituted = false;
    char c = peek();
    if (node == none && c == 'S' && peek(1) != 't') {
      node = substitution();
      substituted = true;
      if (kind_of(node) == abbreviation && (peek() == 'C' || peek() == 'D')) {
        nodes_[node].flags |= long_form;
      }
    } else if (node == none && c == 'T') {
      node = template_parameter();
    } else if (c == 'I') {
      if (node == none || kind_of(node) == templated) return fail();
      int list = template_arguments();
      if (arguments != nullptr && peek() == 'E') *arguments = list;
      node = add(templated, node, list);
    } else if (c == 'C' || c == 'D') {
      if (node == none) return fail();
      node = add(nested, node, structor(node));
    } else if (node == none && c == 'S') {
      node = std_name();
    } else {
      int component = unqualified_name();
      node = node == none ? component : add(nested, node, component);
    }
    if (!substituted && peek() != 'E') candidate(node);
  }
  if (node == none || substituted) return fail();
  return node;
}

// The name a constructor or destructor takes from its class.
int Reader::structor(int prefix) {
  bool destructor = next('D');
  if (!destructor) ++at_;
  char c = peek();
  if (destructor ? !(c == '0' || c == '1' || c == '2' || c == '4' || c == '5')
                 : !(c >= '1' && c <= '5')) {
    return fail();
  }
  ++at_;
  int base = prefix;
  while (kind_of(base) == nested || kind_of(base) == templated ||
         kind_of(base) == tagged) {
    base = kind_of(base) == nested ? nodes_[base].b : nodes_[base].a;
  }
  if (kind_of(base) == abbreviation) {
    const char* name = abbreviations[nodes_[base].flags & 0x7f].class_name;
    base = add(text, none, none, none, 0, name, std::strlen(name));
  } else if (kind_of(base) != text || nodes_[base].text[0] == '(') {
    return fail();  // no class here, or an anonymous namespace, or std
  }
  return add(Kind::structor, base, none, none, destructor);
}

// Z <encoding> E <name> [<discriminator>]: a name declared in a function.
int Reader::local_name(int* arguments) {
  Nesting nesting(*this);
  ++at_;
  int function = encoding(false);
  // A string literal's name, or an operator declared in a function, is
  // shown in ways of its own: refused.
  if (!next('E') || is_lower(peek())) return fail();
  int entity = name(arguments, nullptr);
  // The discriminator, not shown: _<digits> (all of them, as GCC reads
  // it) or __<number>_.
  if (next('_')) {
    bool two = next('_');
    number();
    if (two && !next('_')) return fail();
  }
  return add(local, function, entity);
}

int Reader::name(int* arguments, std::uint8_t* qualifiers) {
  Nesting nesting(*this);
  if (peek() == 'N') return nested_name(arguments, qualifiers);
  if (peek() == 'Z') return local_name(arguments);
  if (peek() == 'S' && peek(1) != 't') {
    int node = substitution();
    if (peek() != 'I') return fail();
    int list = template_arguments();
    if (arguments != nullptr) *arguments = list;
    return add(templated, node, list);
  }
  return unscoped_name(arguments);
}

// A function: its name, then its return type when it is a template
// (unless it is a constructor, destructor or conversion), then its
// parameters. An object: its name alone.
int Reader::encoding(bool whole) {
  Nesting nesting(*this);
  int arguments = none;
  std::uint8_t qualifiers = 0;
  int node = name(&arguments, &qualifiers);
  if (failed_ || (whole ? peek() == '\0' || peek() == '.' : peek() == 'E')) {
    return qualifiers == 0 ? node : fail();
  }
  int saved = scope_arguments_;
  scope_arguments_ = arguments;
  int last = node;
  while (kind_of(last) == nested || kind_of(last) == templated) {
    last = kind_of(last) == nested ? nodes_[last].b : nodes_[last].a;
  }
  int result = none;
  if (arguments != none && kind_of(last) != Kind::structor &&
      kind_of(last) != conversion) {
    result = type();
    if (returns_badly(result)) return fail();
  }
  int list = declared_parameters(result, whole);
  scope_arguments_ = saved;
  // A function around a local name is shown without its return type.
  return add(Kind::encoding, node, list, whole ? result : none, qualifiers);
}

// GV <name>, TV/TI/TS/TT <type>, Th/Tv <call offset> <encoding>
int Reader::special_name() {
  char first = peek(), second = peek(1);
  // (A name that ends after its G or T must not move past its end.)
  if (second == '\0') return fail();
  at_ += 2;
  const char* prefix;
  int node;
  if (first == 'G' && second == 'V') {
    prefix = "guard variable for ";
    int arguments = none;
    node = name(&arguments, nullptr);
  } else if (first == 'T' && (second == 'h' || second == 'v')) {
    prefix = second == 'h' ? "non-virtual thunk to " : "virtual thunk to ";
    call_offset();
    if (second == 'v') call_offset();
    node = encoding(true);
  } else if (first == 'T' && (second == 'V' || second == 'I' || second == 'S' ||
                              second == 'T')) {
    prefix = second == 'V'   ? "vtable for "
             : second == 'I' ? "typeinfo for "
             : second == 'S' ? "typeinfo name for "
                             : "VTT for ";
    node = type();
  } else {
    return fail();
  }
  return add(special, node, none, none, 0, prefix, std::strlen(prefix));
}

void Reader::call_offset() {
  next('n');
  number();
  if (!next('_')) fail();
}

// .cold, .isra.0, .constprop.0...: copies of the function the compiler
// made, shown as " [clone .cold]".
int Reader::clones(int node) {
  while (!failed_ && peek() == '.') {
    const char* start = at_++;
    char c = peek();
    if (!(is_lower(c) || is_digit(c) || c == '_')) return fail();
    while (is_lower(peek()) || is_digit(peek()) || peek() == '_') ++at_;
    while (peek() == '.' && is_digit(peek(1))) {
      ++at_;
      while (is_digit(peek())) ++at_;
    }
    node = add(clone, node, none, none, 0, start,
               static_cast<std::size_t>(at_ - start));
  }
  return node;
}

// Every type but a builtin one, a substitution and a template parameter
// already in the table may be substituted later.
int Reader::type() {
  Nesting nesting(*this);
  if (failed_) return 0;
  int node = builtin();
  if (node != none) return node;
  switch (peek()) {
    case 'r':
    case 'V':
    case 'K':
      node = qualified_type();
      break;
    case 'P':
      ++at_;
      node = add(pointer, type());
      break;
    case 'R':
      node = reference(lvalue);
      break;
    case 'O':
      node = reference(rvalue);
      break;
    case 'F':
      node = function_type();
      break;
    case 'A':
      node = array_type();
      break;
    case 'M':
      node = member_type();
      break;
    case 'T':
      node = template_parameter();
      if (peek() != 'I') break;
      candidate(node);
      node = add(templated, node, template_arguments());
      break;
    case 'S':
      if (peek(1) == 't') {
        // No type is named by an operator ("std::operator int"): refused,
        // as the runtime's demangler shows such a name in ways of its own.
        if (is_lower(peek(2))) return fail();
        node = unscoped_name(nullptr);
        break;
      }
      node = substitution();
      if (peek() != 'I') return node;
      node = add(templated, node, template_arguments());
      break;
    case 'N':
      node = nested_name(nullptr, nullptr);
      break;
    case 'Z': {
      int arguments = none;
      node = local_name(&arguments);
      break;
    }
    default:
      node = is_digit(peek()) ? unscoped_name(nullptr) : fail();
  }
  candidate(node);
  return node;
}

int Reader::builtin() {
  for (const Builtin& entry : builtins) {
    std::size_t length = entry.code[1] == '\0' ? 1 : 2;
    if (peek() == entry.code[0] && (length == 1 || peek(1) == entry.code[1])) {
      at_ += length;
      return add(text, none, none, none, 0, entry.text,
                 std::strlen(entry.text));
    }
  }
  return none;
}

std::uint8_t Reader::cv_qualifiers() {
  std::uint8_t qualifiers = 0;
  if (next('r')) qualifiers |= is_restrict;
  if (next('V')) qualifiers |= is_volatile;
  if (next('K')) qualifiers |= is_const;
  return qualifiers;
}

// A qualified reference, qualified type or function (or array of them), or
// an array with more than one qualifier, is shown in ways of its own:
// refused. (A member function's type, "void (A::*)() const", is read by
// member_type.)
int Reader::qualified_type() {
  std::uint8_t qualifiers = cv_qualifiers();
  int inner = type();
  int element = inner;
  while (kind_of(element) == array) element = nodes_[element].a;
  Kind kind = kind_of(element);
  bool several = (qualifiers & (qualifiers - 1)) != 0;
  if (kind == lvalue || kind == rvalue || kind == qualified ||
      kind == function || (element != inner && several)) {
    return fail();
  }
  return add(qualified, inner, none, none, qualifiers);
}

// A reference to a reference (through a template parameter or a
// substitution) collapses: && to && stays &&, any other pair is &. Written
// out in a row ("RR") they are shown in ways of their own: refused.
int Reader::reference(Kind kind) {
  ++at_;
  if (peek() == 'R' || peek() == 'O') return fail();
  int inner = type();
  Kind inner_kind = kind_of(inner);
  if (inner_kind != lvalue && inner_kind != rvalue) return add(kind, inner);
  Kind collapsed = kind == rvalue && inner_kind == rvalue ? rvalue : lvalue;
  return add(collapsed, nodes_[inner].a, none, none, odd_when_substituted);
}

// A function that returns a function or an array is no C++, and shown in
// ways of its own: refused.
bool Reader::returns_badly(int result) const {
  if (kind_of(result) == qualified) result = nodes_[result].a;
  return kind_of(result) == function || kind_of(result) == array;
}

// F <return type> <parameters> [R | O] E
int Reader::function_type() {
  ++at_;
  int result = type();
  if (returns_badly(result)) return fail();
  int list = declared_parameters(result, false);
  std::uint8_t qualifiers = 0;
  if (next('R'))
    qualifiers = is_lvalue;
  else if (next('O'))
    qualifiers = is_rvalue;
  if (!next('E')) return fail();
  return add(function, result, list, none, qualifiers);
}

bool Reader::ends_parameters(bool whole) const {
  if (whole) return peek() == '\0' || peek() == '.';
  return peek() == 'E' || ((peek() == 'R' || peek() == 'O') && peek(1) == 'E');
}

// The parameters of a function that returns `result`. When it returns a
// pointer to a function or an array, its parameters are shown inside the
// return type's declarator ("int (*f())[10]"); a substitution among them
// may then stand for a type still being shown, which GCC's demangler
// refuses in ways hard to follow: refused.
int Reader::declared_parameters(int result, bool whole) {
  int used = substitutions_used_;
  int list = parameters(whole);
  if (result != none && has_right(nodes_, result) &&
      substitutions_used_ != used) {
    return fail();
  }
  return list;
}

// One or more types; "v" alone is none.
int Reader::parameters(bool whole) {
  if (peek() == 'v') {
    ++at_;
    if (ends_parameters(whole)) return none;
    --at_;
  }
  int list = none, last = none;
  while (!failed_ && !ends_parameters(whole)) {
    list = append(list, &last, type());
  }
  return list == none ? fail() : list;
}

int Reader::append(int list, int* last, int item) {
  int cell = add(Kind::list, item);
  if (failed_) return 0;
  if (list == none)
    list = cell;
  else
    nodes_[*last].b = static_cast<std::int16_t>(cell);
  *last = cell;
  return list;
}

// A <dimension> _ <element type>
int Reader::array_type() {
  ++at_;
  const char* dimension = at_;
  while (is_digit(peek())) ++at_;
  std::size_t length = static_cast<std::size_t>(at_ - dimension);
  if (!next('_')) return fail();
  int element = type();
  Kind kind = kind_of(element);
  if (kind == function ||
      (kind == qualified && kind_of(nodes_[element].a) == function)) {
    return fail();
  }
  return add(array, element, none, none, 0, dimension, length);
}

// M <class type> <member type>
int Reader::member_type() {
  ++at_;
  int owner = type();
  Kind kind = kind_of(owner);
  if (kind != text && kind != nested && kind != templated && kind != local &&
      kind != abbreviation) {
    return fail();  // not a class
  }
  std::uint8_t qualifiers = cv_qualifiers();
  if (qualifiers == 0) return add(member, owner, type());
  int method = type();
  if (kind_of(method) != function) return fail();
  nodes_[method].flags |= odd_when_substituted;
  // The qualified type is no candidate for substitution (as GCC has it).
  return add(member, owner, add(qualified, method, none, none, qualifiers));
}

// T_ or T<n>_: the n+1th template argument of the function.
int Reader::template_parameter() {
  ++at_;
  std::size_t index = 0;
  if (!next('_')) {
    index = number() + 1;
    if (!next('_')) return fail();
  }
  int cell = scope_arguments_;
  while (!failed_ && cell != none && index-- > 0) cell = nodes_[cell].b;
  if (cell == none) return fail();
  return nodes_[cell].a;
}

// I <argument>... E: types, or integer literals.
int Reader::template_arguments() {
  Nesting nesting(*this);
  ++at_;
  int list = none, last = none;
  while (!failed_ && !next('E')) {
    int item = peek() == 'L' ? literal_argument() : type();
    list = append(list, &last, item);
  }
  return list == none ? fail() : list;
}

// L <builtin integer type> [n] <digits> E
int Reader::literal_argument() {
  ++at_;
  char code = peek();
  if (code == '\0' || std::strchr(literal_types, code) == nullptr) {
    return fail();
  }
  ++at_;
  const char* number_start = at_;
  next('n');
  if (!is_digit(peek())) return fail();
  while (is_digit(peek())) ++at_;
  std::size_t length = static_cast<std::size_t>(at_ - number_start);
  if (!next('E')) return fail();
  return add(literal, none, none, none, static_cast<std::uint8_t>(code),
             number_start, length);
}

// Appends to the caller's buffer, cut short at its size; remembers the
// last character, which decides some spaces ("> >", "operator< <").
class Writer {
 public:
  Writer(char* to, std::size_t size) : to_(to), size_(size) {}
  bool full() const { return length_ + 1 >= size_; }
  char last() const { return last_; }
  void put(const char* text, std::size_t length) {
    if (length == 0) return;
    std::size_t room = size_ - 1 - length_;
    std::size_t count = length < room ? length : room;
    std::memcpy(to_ + length_, text, count);
    length_ += count;
    last_ = text[length - 1];
  }
  void put(const char* text) { put(text, std::strlen(text)); }
  void put(char c) { put(&c, 1); }
  void end() { to_[length_] = '\0'; }

 private:
  char* to_;
  std::size_t size_;
  std::size_t length_ = 0;
  char last_ = '\0';
};

// Prints the nodes. A type shows in two parts around what it applies to:
// "void (*" and ")()" around nothing, or around a name.
class Printer {
 public:
  Printer(const Node* nodes, Writer& out) : nodes_(nodes), out_(out) {}
  void print(int node);
  bool failed() const { return failed_; }

 private:
  struct Nesting {
    explicit Nesting(Printer& printer) : owner(printer) {
      if (++owner.depth_ > max_depth) owner.failed_ = true;
    }
    ~Nesting() { --owner.depth_; }
    Printer& owner;
  };

  const Node& at(int node) const { return nodes_[node]; }
  bool stopped() const { return failed_ || out_.full(); }
  bool is_function(int node) const;
  bool is_array(int node) const;
  bool has_right(int node) const { return ::has_right(nodes_, node); }
  void left(int node);
  void right(int node);
  void items(int list);
  void qualifiers(std::uint8_t flags);
  void literal_value(const Node& node);
  void encoding_name(const Node& node);
  void open_parenthesis(const Node& function_type);

  const Node* nodes_;
  Writer& out_;
  int depth_ = 0;
  bool failed_ = false;
};

bool Printer::is_function(int node) const {
  return at(node).kind == function ||
         (at(node).kind == qualified && at(at(node).a).kind == function);
}

bool Printer::is_array(int node) const {
  return at(node).kind == array ||
         (at(node).kind == qualified && at(at(node).a).kind == array);
}

void Printer::print(int node) {
  Nesting nesting(*this);
  if (stopped()) return;
  left(node);
  if (is_function(node)) {
    const Node& type = at(node).kind == qualified ? at(at(node).a) : at(node);
    if (!has_right(type.a)) out_.put(' ');  // "void ()", "void (*())()"
  }
  right(node);
}

void Printer::items(int list) {
  for (int cell = list; cell != none && !stopped(); cell = at(cell).b) {
    if (cell != list) out_.put(", ");
    print(at(cell).a);
  }
}

void Printer::qualifiers(std::uint8_t flags) {
  if (flags & is_const) out_.put(" const");
  if (flags & is_volatile) out_.put(" volatile");
  if (flags & is_restrict) out_.put(" restrict");
  if (flags & is_lvalue) out_.put(" &");
  if (flags & is_rvalue) out_.put(" &&");
}

// Before the "(*" around a pointer to a function: a space, unless the
// function returns a pointer whose own "(*" is just open: "void (*(*)())()".
void Printer::open_parenthesis(const Node& function_type) {
  const Node& plain =
      function_type.kind == qualified ? at(function_type.a) : function_type;
  if (!has_right(plain.a) || out_.last() != '*') out_.put(' ');
  out_.put('(');
}

void Printer::left(int node) {
  Nesting nesting(*this);
  if (stopped()) return;
  const Node& n = at(node);
  switch (n.kind) {
    case text:
      out_.put(n.text, n.length);
      break;
    case abbreviation: {
      const Abbreviation& entry = abbreviations[n.flags & 0x7f];
      out_.put("std::");
      out_.put(n.flags & long_form ? entry.long_form : entry.short_form);
      break;
    }
    case nested:
    case local:
      print(n.a);
      out_.put("::");
      print(n.b);
      break;
    case templated:
      print(n.a);
      if (out_.last() == '<') out_.put(' ');
      out_.put('<');
      items(n.b);
      if (out_.last() == '>') out_.put(' ');
      out_.put('>');
      break;
    case list:
      items(node);
      break;
    case qualified:
      left(n.a);
      if (!is_function(n.a)) qualifiers(n.flags);
      break;
    case pointer:
    case lvalue:
    case rvalue:
      left(n.a);
      if (is_function(n.a))
        open_parenthesis(at(n.a));
      else if (is_array(n.a))
        out_.put(" (");
      out_.put(n.kind == pointer ? "*" : n.kind == lvalue ? "&" : "&&");
      break;
    case member:
      left(n.b);
      out_.put(is_function(n.b) || is_array(n.b) ? " (" : " ");
      print(n.a);
      out_.put("::*");
      break;
    case function:
    case array:
      left(n.a);
      break;
    case encoding:
      encoding_name(n);
      break;
    case special:
      out_.put(n.text, n.length);
      print(n.a);
      break;
    case literal:
      literal_value(n);
      break;
    case tagged:
      print(n.a);
      out_.put("[abi:");
      print(n.b);
      out_.put(']');
      break;
    case operator_name:
      out_.put("operator");
      out_.put(n.text, n.length);
      break;
    case conversion:
      out_.put("operator ");
      print(n.a);
      break;
    case structor:
      if (n.flags) out_.put('~');
      print(n.a);
      break;
    case clone:
      print(n.a);
      out_.put(" [clone ");
      out_.put(n.text, n.length);
      out_.put(']');
      break;
  }
}

void Printer::right(int node) {
  Nesting nesting(*this);
  if (stopped()) return;
  const Node& n = at(node);
  switch (n.kind) {
    case pointer:
    case lvalue:
    case rvalue:
      if (is_function(n.a) || is_array(n.a)) out_.put(')');
      right(n.a);
      break;
    case member:
      if (is_function(n.b) || is_array(n.b)) out_.put(')');
      right(n.b);
      break;
    case qualified:
      if (!is_function(n.a)) {
        right(n.a);
        break;
      }
      out_.put('(');
      items(at(n.a).b);
      out_.put(')');
      qualifiers(static_cast<std::uint8_t>(n.flags | at(n.a).flags));
      right(at(n.a).a);
      break;
    case function:
      out_.put('(');
      items(n.b);
      out_.put(')');
      qualifiers(n.flags);
      right(n.a);
      break;
    case array: {
      out_.put(' ');  // then the dimensions together: "int [10][20]"
      int inner = node;
      for (; is_array(inner); inner = at(inner).a) {
        if (at(inner).kind == qualified) inner = at(inner).a;
        out_.put('[');
        out_.put(at(inner).text, at(inner).length);
        out_.put(']');
      }
      right(inner);
      break;
    }
    default:
      break;
  }
}

void Printer::encoding_name(const Node& n) {
  if (n.c != none) {
    left(n.c);
    if (!has_right(n.c)) out_.put(' ');
  }
  print(n.a);
  out_.put('(');
  items(n.b);
  out_.put(')');
  qualifiers(n.flags);
  if (n.c != none) right(n.c);
}

// 5, 5u, 5ul, true, (char)65 ...
void Printer::literal_value(const Node& n) {
  char code = static_cast<char>(n.flags);
  bool negative = n.text[0] == 'n';
  const char* digits = negative ? n.text + 1 : n.text;
  std::size_t length = negative ? n.length - 1 : n.length;
  if (code == 'b' && !negative && length == 1 &&
      (digits[0] == '0' || digits[0] == '1')) {
    out_.put(digits[0] == '1' ? "true" : "false");
    return;
  }
  const char* suffix = nullptr;
  for (const Suffix& entry : suffixes) {
    if (entry.code == code) suffix = entry.text;
  }
  if (suffix == nullptr) {
    for (const Builtin& entry : builtins) {
      if (entry.code[0] == code && entry.code[1] == '\0') {
        out_.put('(');
        out_.put(entry.text);
        out_.put(')');
      }
    }
  }
  if (negative) out_.put('-');
  out_.put(digits, length);
  if (suffix != nullptr) out_.put(suffix);
}

}  // namespace

bool demangle(const char* name, char* to, std::size_t size) {
  if (name == nullptr || size == 0 || std::strncmp(name, "_Z", 2) != 0) {
    return false;
  }
  Reader reader(name + 2, name + std::strlen(name));
  int root = reader.mangled_name();
  if (reader.failed()) return false;
  Writer out(to, size);
  Printer printer(reader.nodes(), out);
  printer.print(root);
  out.end();
  return !printer.failed();
}

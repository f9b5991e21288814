// The reader of the billboard list: text in, entries out. Object lines give
// each billboard its number, image names, name and scales; names are checked
// to stay inside the list's folder and broken lines leave their entry empty.
#include <charconv>
#include <cmath>
#include <utility>

#include "raster/ufileutil.h"
#include "scene/uiplant.h"

namespace {
const char* const ListBrokenLineText =
    ": the object line is broken (a field is missing or is not a number); its object is left empty.";
const char* const ListRefusedNameText =
    " does not name a file inside the list's folder; the object is drawn without its image.";
const char* const ListTooManyText = " holds more than 200 objects; the objects after the 200th are left out.";

const char* const DirTag = "dir=\"";
constexpr char CommentChar = ';';
constexpr char ObjectOpen = '<';
constexpr char FieldSep = ',';
constexpr char ObjectClose = '>';

inline bool IsBlankOrControl(char C) { return static_cast<unsigned char>(C) <= ' '; }

std::string_view Trim(std::string_view S) {
  while (!S.empty() && IsBlankOrControl(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlankOrControl(S.back())) S.remove_suffix(1);
  return S;
}

std::string_view WithoutPlus(std::string_view S) {
  if (!S.empty() && S.front() == '+') S.remove_prefix(1);
  return S;
}

bool ParseInt(std::string_view S, int32_t& Value) {
  S = WithoutPlus(Trim(S));
  if (S.empty()) return false;
  const auto [End, Ec] = std::from_chars(S.data(), S.data() + S.size(), Value);
  return Ec == std::errc() && End == S.data() + S.size();
}

// A decimal number in the C locale; infinities and NaN are not numbers here.
bool ParseFloat(std::string_view S, float& Value) {
  S = WithoutPlus(Trim(S));
  if (S.empty()) return false;
  double D = 0;
  const auto [End, Ec] = std::from_chars(S.data(), S.data() + S.size(), D, std::chars_format::general);
  if (Ec != std::errc() || End != S.data() + S.size() || !std::isfinite(D)) return false;
  Value = static_cast<float>(D);
  return std::isfinite(Value);
}

// At most Capacity bytes, never ending inside a UTF-8 sequence.
std::string CutName(std::string_view Name, size_t Capacity) {
  if (Name.size() <= Capacity) return std::string(Name);
  size_t N = Capacity;
  while (N > 0 && (static_cast<unsigned char>(Name[N]) & 0xC0) == 0x80) --N;
  return std::string(Name.substr(0, N));
}

// Reads the fields of one object line one after the other.
class TFieldReader {
public:
  explicit TFieldReader(std::string_view Rest) : FRest(Rest) {}
  // The text up to the next Delim; false when there is none.
  bool Next(char Delim, std::string_view& Field) {
    const size_t P = FRest.find(Delim);
    if (P == std::string_view::npos) return false;
    Field = FRest.substr(0, P);
    FRest.remove_prefix(P + 1);
    return true;
  }
  // The kind ends at the first separator or at the closing bracket.
  std::string_view Kind() {
    const size_t P = FRest.find_first_of(",>");
    const std::string_view Field = FRest.substr(0, P);
    FRest.remove_prefix(P == std::string_view::npos ? FRest.size() : P + 1);
    return Field;
  }

private:
  std::string_view FRest;
};

// The fields of an object line of kinds 0, 7, 1 and 2, as written.
struct TRawEntry {
  std::string_view File, AlphaFile, Name;
  float ScaleX = 0, ScaleY = 0, Scale = 0;
};

bool ReadFields(TFieldReader& R, bool WithAlpha, TRawEntry& E) {
  std::string_view Sx, Sy, S;
  if (!R.Next(FieldSep, E.File)) return false;
  if (WithAlpha && !R.Next(FieldSep, E.AlphaFile)) return false;
  return R.Next(FieldSep, E.Name) && R.Next(FieldSep, Sx) && R.Next(FieldSep, Sy) && R.Next(ObjectClose, S) &&
         ParseFloat(Sx, E.ScaleX) && ParseFloat(Sy, E.ScaleY) && ParseFloat(S, E.Scale);
}

// A file field as a name inside the list's folder: trimmed, ".bmp" added when
// it has no extension, the path prefix in front. Safe when the field on its
// own and the whole name both stay inside the folder.
std::string FileName(const std::string& Prefix, std::string_view Field, bool& Safe) {
  std::string Name(Trim(Field));
  if (Name.find('.') == std::string::npos) Name += ".bmp";
  Safe = IsSafeChildName(Name) && IsSafeChildName(Prefix + Name);
  return Prefix + Name;
}

std::string Quoted(const std::string& S) { return "\"" + PrintableText(S) + "\""; }
}  // namespace

TObject2DList ParseObjects2DList(std::string_view Text, int FirstCount, const std::string& ListName) {
  TObject2DList Out;
  Out.Count = FirstCount;
  const std::string Where = "Billboard list " + Quoted(ListName);
  std::string Prefix;
  bool PrefixRefused = false;
  int LineNo = 0;
  size_t Pos = 0;
  while (Pos < Text.size()) {
    // Lines end at LF, CR or CR LF.
    size_t End = Pos;
    while (End < Text.size() && Text[End] != '\n' && Text[End] != '\r') ++End;
    const std::string_view Line = Trim(Text.substr(Pos, End - Pos));
    Pos = End;
    if (Pos < Text.size() && Text[Pos] == '\r') ++Pos;
    if (Pos < Text.size() && Text[Pos] == '\n') ++Pos;
    ++LineNo;
    if (Line.empty() || Line.front() == CommentChar) continue;
    const std::string LineWhere = Where + ", line " + std::to_string(LineNo);

    if (const size_t Tag = Line.find(DirTag); Tag != std::string_view::npos) {
      std::string_view Rest = Line.substr(Tag + std::char_traits<char>::length(DirTag));
      Prefix = std::string(Rest.substr(0, Rest.find('"')));
      PrefixRefused = !Prefix.empty() && !IsSafeChildName(Prefix);
      if (PrefixRefused) Out.Messages.push_back(LineWhere + ": the folder " + Quoted(Prefix) + ListRefusedNameText);
      continue;
    }
    if (Line.front() != ObjectOpen) continue;

    if (Out.Count >= MaxObjects2D) {
      Out.Messages.push_back(Where + ListTooManyText);
      break;
    }
    const int Number = ++Out.Count;
    TFieldReader R(Line.substr(1));
    int32_t Kind = 0;
    if (!ParseInt(R.Kind(), Kind)) {
      Out.Messages.push_back(LineWhere + ListBrokenLineText);
      continue;
    }
    const bool WithAlpha = Kind == Object2DWithAlpha || Kind == Object2DBlended;
    if (!WithAlpha && Kind != Object2DMipmapped && Kind != Object2DColorKey) continue;  // number used up
    TRawEntry Raw;
    if (!ReadFields(R, WithAlpha, Raw)) {
      Out.Messages.push_back(LineWhere + ListBrokenLineText);
      continue;
    }

    TObject2DEntry E;
    E.Number = Number;
    E.Kind = Kind;
    E.Name = CutName(Raw.Name, Object2DNameCapacity);
    E.ScaleX = Raw.ScaleX == 0 ? 1 : Raw.ScaleX;
    E.ScaleY = Raw.ScaleY == 0 ? 1 : Raw.ScaleY;
    E.Scale = Raw.Scale == 0 ? 1 : Raw.Scale;
    bool FileSafe = true, AlphaSafe = true;
    std::string File = FileName(Prefix, Raw.File, FileSafe);
    std::string Alpha = WithAlpha ? FileName(Prefix, Raw.AlphaFile, AlphaSafe) : std::string();
    bool Refused = PrefixRefused;
    for (const auto& [Name, Safe] : {std::pair{&File, FileSafe}, std::pair{&Alpha, AlphaSafe}}) {
      if (Refused || Safe) continue;
      Out.Messages.push_back(LineWhere + ": " + Quoted(*Name) + ListRefusedNameText);
      Refused = true;
    }
    if (!Refused) {
      E.File = std::move(File);
      E.AlphaFile = std::move(Alpha);
    }
    Out.Entries.push_back(std::move(E));
  }
  return Out;
}

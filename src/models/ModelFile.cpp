// The body of a model in a model-library file. Reals are written as 80-bit
// extended values (tag 5), integers in their smallest form, and nested
// string and integer lists each start with their own "TPF0" signature.
//
// Reading checks every count against the bytes left in the stream and every
// index against its range before anything is sized by it, so a truncated or
// corrupted file ends in EReadError and never in a huge allocation or an
// index outside an array.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "ComponentStream.h"
#include "Loess.h"
#include "ModalUI.h"
#include "Model.h"
#include "Streams.h"
#include "StringList.h"

namespace {

// The fewest bytes a value of each kind takes in the stream: its tag and the
// smallest payload.
constexpr int64_t RealBytes = 11;
constexpr int64_t IntegerBytes = 2;
// Predictors a stored LOESS surface may have.
constexpr int MaxLoessPredictors = 8;

const char* const KindNames[] = {"", "moRegression", "moGAM", "moLoess"};

// An interpolating LOESS surface keeps only the box of its k-d tree in the
// LOESS block, which is wider than its data. Its observations (X as the
// direct surface stores them, then Y) follow the model's body as texts
// after this name, so that its contour plot spans the data and its levels
// the observed values, as the fitted model's does. A reader that does not
// know them passes over them as names of unknown classes; a library
// without them still reads, and the range is then recovered from the box.
constexpr char LoessDataName[] = "TLoessData";
// The fewest bytes of a stored number text: tag, length, one character.
constexpr int64_t NumberTextBytes = 3;

[[noreturn]] void Malformed(const char* what) { throw EReadError(std::string("Malformed model: ") + what); }

// Throws unless count items of at least itemBytes each fit in the rest of the
// stream.
void CheckRoom(TReader& r, int64_t count, int64_t itemBytes) {
  if (count < 0) Malformed("negative count");
  TStream& s = r.Stream();
  const int64_t left = s.Size() - s.Position();
  if (count > 0 && count > left / itemBytes) Malformed("count beyond the end of the file");
}

int ReadCount(TReader& r, int64_t itemBytes) {
  const int count = r.ReadInteger();
  CheckRoom(r, count, itemBytes);
  return count;
}

int ReadNonNegative(TReader& r) {
  const int v = r.ReadInteger();
  if (v < 0) Malformed("negative count");
  return v;
}

int ReadInRange(TReader& r, int lo, int hi) {
  const int v = r.ReadInteger();
  if (v < lo || v > hi) Malformed("value out of range");
  return v;
}

// Stored models hold finite numbers only; anything else is a damaged file.
double ReadReal(TReader& r) {
  const double v = r.ReadFloat();
  if (!std::isfinite(v)) Malformed("not a finite number");
  return v;
}

TDynamicDoubleArray ReadReals(TReader& r, int count) {
  CheckRoom(r, count, RealBytes);
  TDynamicDoubleArray a(count);
  for (int i = 0; i < count; ++i) a[i] = ReadReal(r);
  return a;
}

void WriteReals(TWriter& w, const TDynamicDoubleArray& a, int count) {
  for (int i = 0; i < count; ++i) w.WriteFloat(i < a.Length() ? a[i] : 0.0);
}

// A counted array: its length, then the reals.
void WriteCounted(TWriter& w, const TDynamicDoubleArray& a) {
  w.WriteInteger(a.Length());
  WriteReals(w, a, a.Length());
}

TDynamicDoubleArray ReadCounted(TReader& r) { return ReadReals(r, ReadCount(r, RealBytes)); }

// Rows x cols reals, row after row.
TDynamicDoubleDoublearray ReadMatrix(TReader& r, int rows, int cols) {
  CheckRoom(r, static_cast<int64_t>(rows) * cols, RealBytes);
  TDynamicDoubleDoublearray m(rows);
  for (int i = 0; i < rows; ++i) m[i] = ReadReals(r, cols);
  return m;
}

void WriteRow(TWriter& w, const TDynamicDoubleDoublearray& m, int row, int cols) {
  WriteReals(w, row < m.Length() ? m[row] : TDynamicDoubleArray(), cols);
}

// A nested list starts with its own signature. Without it the list is taken
// as absent: a message, an empty list, and reading goes on where it stood.
bool NestedSignature(TReader& r) {
  TStream& s = r.Stream();
  const int64_t at = s.Position();
  char sig[4] = {};
  if (s.Read(sig, 4) == 4 && std::memcmp(sig, StreamSignature, 4) == 0) return true;
  s.SetPosition(at);
  MessageDlg("File corrupted - re-import data", TMsgDlgType::mtError, mbOK);
  return false;
}

void WriteStrings(TWriter& w, const std::vector<std::string>& list) {
  w.WriteSignature();
  w.WriteListBegin();
  for (const std::string& s : list) w.WriteString(s);
  w.WriteListEnd();
}

std::vector<std::string> ReadStrings(TReader& r) {
  std::vector<std::string> list;
  if (!NestedSignature(r)) return list;
  r.ReadListBegin();
  while (!r.EndOfList()) list.push_back(r.ReadString());
  r.ReadListEnd();
  return list;
}

void WriteIntegers(TWriter& w, const TIntegerList* list) {
  w.WriteSignature();
  w.WriteListBegin();
  for (int i = 0; list && i < list->Count(); ++i) w.WriteInteger(list->GetValue(i));
  w.WriteListEnd();
}

std::unique_ptr<TIntegerList> ReadIntegers(TReader& r) {
  auto list = std::make_unique<TIntegerList>();
  if (!NestedSignature(r)) return list;
  r.ReadListBegin();
  while (!r.EndOfList()) list->Add(r.ReadInteger());
  r.ReadListEnd();
  return list;
}

void WriteLoess(TWriter& w, TLoess& lo) {
  const int d = lo.NVars, n = lo.NObs, q = lo.NeighbourCount, nc = lo.CellCount, nv = lo.VertexCount;
  const bool interpolate = SameText(lo.Surface, "interpolate");
  // Standard errors after reading need the vertex operator; a fit that did
  // not keep it makes it now.
  if (interpolate) lo.EnsureVertexOperator();
  w.WriteString(lo.Family);
  w.WriteString(lo.Surface);
  w.WriteString(lo.Statistics);
  w.WriteBoolean(lo.Normalize);
  w.WriteInteger(d);
  w.WriteInteger(lo.LinkIndex);
  w.WriteInteger(lo.Degree);
  WriteReals(w, lo.Scales, d);
  for (int j = 0; j < d; ++j) w.WriteInteger(j < lo.Parametric.Length() ? lo.Parametric[j] : 0);
  for (int j = 0; j < d; ++j) w.WriteInteger(j < lo.DropSquare.Length() ? lo.DropSquare[j] : 0);
  w.WriteFloat(lo.Span);
  w.WriteFloat(lo.Cell);
  w.WriteInteger(n);
  w.WriteInteger(q);
  w.WriteInteger(nc);
  w.WriteInteger(nv);
  w.WriteInteger(lo.CellVertexCount);
  if (!interpolate) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < d; ++j) w.WriteFloat(lo.X[j][i]);
    WriteReals(w, lo.Y, n);
  } else {
    for (int v : {1, lo.CellVertexCount})
      for (int j = 0; j < d; ++j) w.WriteFloat(lo.Vertices[v][j]);
  }
  WriteReals(w, lo.Weights, n);
  if (lo.Family == "symmetric") WriteReals(w, lo.RobustnessWeights, n);
  for (int c = 1; c <= nc; ++c) {
    w.WriteInteger(lo.CutDimension[c]);
    w.WriteFloat(lo.CutDimension[c] != 0 ? lo.CutValue[c] : 0.0);
  }
  for (int v = 1; v <= nv; ++v)
    for (int j = 0; j <= d; ++j) w.WriteFloat(lo.VertexValues[j][v]);
  const bool haveOperator = static_cast<int>(lo.VertexNeighbours.size()) > nv &&
                            static_cast<int>(lo.VertexOperator.size()) > d;
  for (int v = 1; v <= nv; ++v)
    for (int i = 1; i <= q; ++i) w.WriteInteger(haveOperator ? lo.VertexNeighbours[v][i] : 1);
  for (int j = 0; j <= d; ++j)
    for (int v = 1; v <= nv; ++v)
      for (int i = 1; i <= q; ++i) w.WriteFloat(haveOperator ? lo.VertexOperator[j][v][i] : 0.0);
  w.WriteFloat(lo.ResidualScale);
  w.WriteFloat(lo.OneDelta);
  w.WriteFloat(lo.TwoDelta);
  w.WriteFloat(lo.ENP);
}

std::unique_ptr<TLoess> ReadLoess(TReader& r) {
  auto lo = std::make_unique<TLoess>();
  lo->State = LoessStateTreeBuilt;
  lo->OperatorStored = true;
  lo->Family = r.ReadString();
  lo->Surface = r.ReadString();
  lo->Statistics = r.ReadString();
  lo->Normalize = r.ReadBoolean();
  const int d = ReadInRange(r, 1, MaxLoessPredictors);
  lo->NVars = d;
  lo->LinkIndex = ReadInRange(r, 0, 3);
  lo->Degree = ReadInRange(r, 0, 2);
  lo->Scales = ReadReals(r, d);
  CheckRoom(r, 2 * d, IntegerBytes);
  lo->Parametric = TDynamicIntegerArray(d);
  lo->DropSquare = TDynamicIntegerArray(d);
  for (int j = 0; j < d; ++j) lo->Parametric[j] = ReadInRange(r, 0, 1);
  for (int j = 0; j < d; ++j) lo->DropSquare[j] = ReadInRange(r, 0, 1);
  lo->Span = ReadReal(r);
  lo->Cell = ReadReal(r);
  const int n = ReadCount(r, RealBytes);  // every observation has a stored weight
  const int q = ReadInRange(r, 0, n);
  const int nc = ReadCount(r, IntegerBytes + RealBytes);
  const int nv = ReadCount(r, RealBytes);
  int vc = r.ReadInteger();
  lo->NObs = n;
  lo->NeighbourCount = q;
  lo->CellCount = nc;
  lo->VertexCount = nv;
  const bool interpolate = SameText(lo->Surface, "interpolate");
  const int corners = 1 << d;
  if (interpolate) {
    // The two stored corners must be the box's and the cells must be there.
    if (vc != corners || nv < corners || nc < 1) Malformed("k-d tree counts");
  } else {
    vc = corners;
  }
  lo->CellVertexCount = vc;
  lo->X = TDynamicDoubleDoublearray(d);
  if (!interpolate) {
    CheckRoom(r, static_cast<int64_t>(n) * (d + 1), RealBytes);
    for (int j = 0; j < d; ++j) lo->X[j] = TDynamicDoubleArray(n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < d; ++j) lo->X[j][i] = ReadReal(r);
    lo->Y = ReadReals(r, n);
  }
  lo->Vertices.assign(vc + 1, std::vector<double>(d, 0.0));
  if (interpolate)
    for (int v : {1, vc})
      for (int j = 0; j < d; ++j) lo->Vertices[v][j] = ReadReal(r);
  lo->Weights = ReadReals(r, n);
  if (lo->Family == "symmetric") {
    lo->RobustnessWeights = ReadReals(r, n);
  } else {
    lo->RobustnessWeights = TDynamicDoubleArray(n);
    for (double& w : lo->RobustnessWeights) w = 1.0;
  }
  lo->CutDimension.assign(nc + 1, 0);
  lo->CutValue.assign(nc + 1, 0.0);
  for (int c = 1; c <= nc; ++c) {
    lo->CutDimension[c] = ReadInRange(r, 0, d);
    lo->CutValue[c] = ReadReal(r);
  }
  CheckRoom(r, static_cast<int64_t>(nv) * (d + 1), RealBytes);
  lo->VertexValues.assign(d + 1, std::vector<double>(nv + 1, 0.0));
  for (int v = 1; v <= nv; ++v)
    for (int j = 0; j <= d; ++j) lo->VertexValues[j][v] = ReadReal(r);
  CheckRoom(r, static_cast<int64_t>(nv) * q, IntegerBytes);
  lo->VertexNeighbours.assign(nv + 1, std::vector<int>(q + 1, 0));
  for (int v = 1; v <= nv; ++v)
    for (int i = 1; i <= q; ++i) lo->VertexNeighbours[v][i] = ReadInRange(r, 1, n);
  CheckRoom(r, static_cast<int64_t>(nv) * q * (d + 1), RealBytes);
  lo->VertexOperator.assign(d + 1, std::vector<std::vector<double>>(nv + 1, std::vector<double>(q + 1, 0.0)));
  for (int j = 0; j <= d; ++j)
    for (int v = 1; v <= nv; ++v)
      for (int i = 1; i <= q; ++i) lo->VertexOperator[j][v][i] = ReadReal(r);
  lo->ResidualScale = ReadReal(r);
  lo->OneDelta = ReadReal(r);
  lo->TwoDelta = ReadReal(r);
  lo->ENP = ReadReal(r);
  lo->CoefficientCount = lo->Degree == 0 ? 1 : lo->Degree == 1 ? d + 1 : (d + 2) * (d + 1) / 2;
  if (interpolate) {
    lo->RebuildKdTree();
    if (lo->Failed) Malformed("k-d tree does not rebuild to its stored vertices");
  }
  return lo;
}

bool HoldsObservations(const TLoess& lo) {
  if (lo.X.Length() != lo.NVars || lo.Y.Length() != lo.NObs) return false;
  for (const auto& row : lo.X)
    if (row.Length() != lo.NObs) return false;
  return true;
}

void WriteNumberText(TWriter& w, double v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;  // the shortest text that reads back as v
  w.WriteString(std::string_view(text, static_cast<size_t>(end - text)));
}

double ReadNumberText(TReader& r) {
  const std::string text = r.ReadString();
  double v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) Malformed("number text");
  return v;
}

void WriteLoessObservations(TWriter& w, const TLoess& lo) {
  if (!SameText(lo.Surface, "interpolate") || !HoldsObservations(lo)) return;
  w.WriteString(LoessDataName);
  for (int i = 0; i < lo.NObs; ++i)
    for (int j = 0; j < lo.NVars; ++j) WriteNumberText(w, lo.X[j][i]);
  for (int i = 0; i < lo.NObs; ++i) WriteNumberText(w, lo.Y[i]);
}

void ReadLoessObservations(TReader& r, TLoess& lo) {
  if (!SameText(lo.Surface, "interpolate")) return;
  TStream& s = r.Stream();
  const int64_t at = s.Position();
  if (at >= s.Size()) return;
  const TValueType next = r.NextValue();
  if (next != TValueType::String && next != TValueType::LString && next != TValueType::Utf8String &&
      next != TValueType::WString)
    return;
  if (r.ReadString() != LoessDataName) {
    s.SetPosition(at);  // the next model's class name
    return;
  }
  const int d = lo.NVars, n = lo.NObs;
  CheckRoom(r, static_cast<int64_t>(n) * (d + 1), NumberTextBytes);
  lo.X = TDynamicDoubleDoublearray(d);
  for (int j = 0; j < d; ++j) lo.X[j] = TDynamicDoubleArray(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < d; ++j) lo.X[j][i] = ReadNumberText(r);
  lo.Y = TDynamicDoubleArray(n);
  for (int i = 0; i < n; ++i) lo.Y[i] = ReadNumberText(r);
  // Observations outside the stored box belong to another surface.
  for (int j = 0; j < d; ++j) {
    double low = 0, high = 0;
    if (n > 0 && lo.DataRange(j, low, high) &&
        (low < lo.Vertices[1][j] || high > lo.Vertices[lo.CellVertexCount][j]))
      Malformed("observations outside the surface's box");
  }
}

}  // namespace

void TModel::WriteToWriter(TWriter& w) {
  w.WriteString(Name);
  w.WriteString(Kind >= 1 && Kind <= 3 ? KindNames[Kind] : "");
  w.WriteFloat(Created);
  w.WriteInteger(NResponses);
  w.WriteInteger(NTerms);
  w.WriteInteger(NPredictors);
  w.WriteInteger(NCoefficients);
  w.WriteInteger(NConstants);
  w.WriteInteger(LinkCode);
  WriteReals(w, Constants, NConstants);
  if (Kind == LoessKind && Loess) WriteLoess(w, *Loess);
  if (Kind != GamKind) {
    WriteReals(w, ResponseVector, NResponses);
    for (int i = 0; i < NResponses; ++i) {
      WriteRow(w, ResponseConstantMatrix, i, NConstants);
      WriteRow(w, Coefficients, i, NCoefficients);
      WriteRow(w, AuxCoefficients, i, NCoefficients);
    }
    for (int i = 0; i < NConstants; ++i) WriteRow(w, ConstantTermMatrix, i, NTerms);
    for (int t = 0; t < NTerms; ++t)
      WriteIntegers(w, t < static_cast<int>(TermPowers.size()) ? TermPowers[t].get() : nullptr);
    if (LinkCode != 0) {
      const int h = Transform->Mean.Length() - 1;
      w.WriteInteger(h);
      WriteReals(w, Transform->Mean, h + 1);
      WriteReals(w, Transform->Minimum, h + 1);
      WriteReals(w, Transform->Maximum, h + 1);
      WriteReals(w, Transform->SD, h + 1);
    }
  }
  if (Kind == GamKind) {
    w.WriteInteger(TermTypes.Length());
    for (int v : TermTypes) w.WriteInteger(v);
    WriteReals(w, LinearCoefs, NTerms);
    WriteReals(w, TermMeans, NTerms);
    for (int t = 0; t < NTerms; ++t)
      for (int a = 0; a < 2; ++a)
        WriteCounted(w, t < static_cast<int>(TermCurves.size()) && a < TermCurves[t].Length() ? TermCurves[t][a]
                                                                                                : TDynamicDoubleArray());
  }
  if (Kind == RegressionKind || Kind == GamKind) {
    for (int t = 0; t < NTerms; ++t) WriteCounted(w, t < XData.Length() ? XData[t] : TDynamicDoubleArray());
    WriteCounted(w, YData);
  }
  WriteStrings(w, PredictorNames);
  WriteStrings(w, ResponseNames);
  WriteStrings(w, ExtraNames);
  WriteStrings(w, Labels);
  w.WriteBoolean(StoredFlag1);
  w.WriteBoolean(StoredFlag2);
  w.WriteBoolean(ExtrapolateLinear);
  if (Kind == LoessKind && Loess) WriteLoessObservations(w, *Loess);
}

void TModel::ReadFromReader(TReader& r) {
  Name = r.ReadString();
  const std::string kind = r.ReadString();
  Kind = 0;
  for (int k = 1; k <= 3; ++k)
    if (kind == KindNames[k]) Kind = k;
  if (Kind == 0) MessageDlg("Model type not recognised", TMsgDlgType::mtError, mbOK);
  Created = ReadReal(r);
  NResponses = ReadCount(r, RealBytes);
  NTerms = ReadCount(r, IntegerBytes);
  NPredictors = ReadNonNegative(r);
  NCoefficients = ReadNonNegative(r);
  NConstants = ReadCount(r, RealBytes);
  LinkCode = r.ReadInteger();
  Constants = ReadReals(r, NConstants);
  if (Kind == LoessKind) Loess = ReadLoess(r);
  if (Kind != GamKind) {
    ResponseVector = ReadReals(r, NResponses);
    CheckRoom(r, static_cast<int64_t>(NResponses) * (NConstants + 2 * static_cast<int64_t>(NCoefficients)),
              RealBytes);
    ResponseConstantMatrix = TDynamicDoubleDoublearray(NResponses);
    Coefficients = TDynamicDoubleDoublearray(NResponses);
    AuxCoefficients = TDynamicDoubleDoublearray(NResponses);
    for (int i = 0; i < NResponses; ++i) {
      ResponseConstantMatrix[i] = ReadReals(r, NConstants);
      Coefficients[i] = ReadReals(r, NCoefficients);
      AuxCoefficients[i] = ReadReals(r, NCoefficients);
    }
    ConstantTermMatrix = ReadMatrix(r, NConstants, NTerms);
    TermPowers.clear();
    for (int t = 0; t < NTerms; ++t) TermPowers.push_back(ReadIntegers(r));
    // A regression is evaluated from its first coefficient row: the
    // constant, then one coefficient for each power of each predictor.
    if (Kind == RegressionKind) {
      int64_t terms = 0;
      for (const auto& powers : TermPowers) terms += powers->Count();
      if (NResponses < 1 || (terms > 0 && NCoefficients < terms + 2)) Malformed("regression without its coefficients");
    }
    if (LinkCode != 0) {
      const int h = r.ReadInteger();
      CheckRoom(r, 4 * (static_cast<int64_t>(h) + 1), RealBytes);
      Transform->Resize(h + 1);
      Transform->Mean = ReadReals(r, h + 1);
      Transform->Minimum = ReadReals(r, h + 1);
      Transform->Maximum = ReadReals(r, h + 1);
      Transform->SD = ReadReals(r, h + 1);
    }
  }
  if (Kind == GamKind) {
    const int t = ReadCount(r, IntegerBytes);
    TermTypes = TDynamicIntegerArray(NTerms);
    for (int i = 0; i < t; ++i) {
      const int v = r.ReadInteger();
      if (i < NTerms && (v == 0 || v == 1)) TermTypes[i] = v;
    }
    LinearCoefs = ReadReals(r, NTerms);
    TermMeans = ReadReals(r, NTerms);
    CheckRoom(r, 2 * static_cast<int64_t>(NTerms), IntegerBytes);
    TermCurves.assign(NTerms, TDynamicDoubleDoublearray());
    for (int j = 0; j < NTerms; ++j) {
      TermCurves[j] = TDynamicDoubleDoublearray(2);
      TermCurves[j][0] = ReadCounted(r);
      TermCurves[j][1] = ReadCounted(r);
      if (TermCurves[j][0].Length() != TermCurves[j][1].Length()) Malformed("term curve lengths");
    }
  }
  if (Kind == RegressionKind || Kind == GamKind) {
    XData = TDynamicDoubleDoublearray(NTerms);
    for (int j = 0; j < NTerms; ++j) XData[j] = ReadCounted(r);
    YData = ReadCounted(r);
  }
  PredictorNames = ReadStrings(r);
  ResponseNames = ReadStrings(r);
  ExtraNames = ReadStrings(r);
  Labels = ReadStrings(r);
  StoredFlag1 = r.ReadBoolean();
  StoredFlag2 = r.ReadBoolean();
  ExtrapolateLinear = r.ReadBoolean();
  if (Kind == LoessKind && Loess) ReadLoessObservations(r, *Loess);
}

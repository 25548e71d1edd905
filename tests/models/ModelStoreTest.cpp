// Stored models: their evaluation, and the model-library file's bytes, round
// trips and its answers to truncated and corrupted files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "ComponentStream.h"
#include "Loess.h"
#include "Model.h"
#include "ModelList.h"
#include "RegressionModel.h"
#include "Streams.h"
#include "TestModalUI.h"

namespace {

const std::string OldVersion = "Model created by old program version\rPlease rebuild model";

std::unique_ptr<TModel> RegressionModel() {
  // y = 1.5 + 2 x - 0.25 x^2 + 3 z
  auto m = std::make_unique<TRegressionModel>();
  m->Name = "data.csv";
  m->NTerms = 3;
  m->NPredictors = 2;
  m->NCoefficients = 5;
  m->ResponseVector = TDynamicDoubleArray(1);
  m->Coefficients = TDynamicDoubleDoublearray(1);
  m->Coefficients[0] = TDynamicDoubleArray{0, 1.5, 2, -0.25, 3};
  m->AuxCoefficients = TDynamicDoubleDoublearray(1);
  m->AuxCoefficients[0] = TDynamicDoubleArray(5);
  for (std::vector<int> powers : {std::vector<int>{1, 2}, std::vector<int>{1}}) {
    auto list = std::make_unique<TIntegerList>();
    for (int p : powers) list->Add(p);
    m->TermPowers.push_back(std::move(list));
  }
  m->PredictorNames = {"x", "z"};
  m->ResponseNames = {"y"};
  m->XData = TDynamicDoubleDoublearray(2);
  m->XData[0] = TDynamicDoubleArray{1, 2, 3};
  m->XData[1] = TDynamicDoubleArray{4, 5, 6};
  m->YData = TDynamicDoubleArray{7, 8, 9};
  m->Created = 46000.5;
  return m;
}

std::unique_ptr<TModel> GamModel(int linkCode = 0) {
  auto m = std::make_unique<TModel>();
  m->Kind = TModel::GamKind;
  m->Name = "gam.csv";
  m->NTerms = 2;
  m->NCoefficients = 1;
  m->NConstants = 1;
  m->LinkCode = linkCode;
  m->Constants = TDynamicDoubleArray{0.5};
  m->LinearCoefs = TDynamicDoubleArray{0.1, -0.2};
  m->TermMeans = TDynamicDoubleArray{2, 3};
  m->TermTypes = TDynamicIntegerArray{1, 1};
  m->TermCurves.resize(2);
  m->TermCurves[0] = TDynamicDoubleDoublearray(2);
  m->TermCurves[0][0] = TDynamicDoubleArray{0, 1, 2, 3, 4};
  m->TermCurves[0][1] = TDynamicDoubleArray{0.2, 0.5, 0.3, -0.1, -0.4};
  m->TermCurves[1] = TDynamicDoubleDoublearray(2);
  m->TermCurves[1][0] = TDynamicDoubleArray{1, 2};
  m->TermCurves[1][1] = TDynamicDoubleArray{-1, 1};
  m->XData = TDynamicDoubleDoublearray(2);
  m->XData[0] = TDynamicDoubleArray{0, 4};
  m->XData[1] = TDynamicDoubleArray{1, 2};
  m->YData = TDynamicDoubleArray{1, 2};
  m->PredictorNames = {"a", "b"};
  m->ResponseNames = {"g"};
  m->Labels = {"low", "high"};
  if (linkCode != 0) {
    m->Transform->Resize(2);
    m->Transform->Mean[1] = 4;
  }
  return m;
}

void SmoothData(int n, int d, TDynamicDoubleDoublearray& x, TDynamicDoubleArray& y) {
  x = TDynamicDoubleDoublearray(d);
  for (int j = 0; j < d; ++j) x[j] = TDynamicDoubleArray(n);
  y = TDynamicDoubleArray(n);
  for (int i = 0; i < n; ++i) {
    double sum = 0;
    for (int j = 0; j < d; ++j) {
      x[j][i] = std::fmod(i * (0.618034 + 0.1 * j) + 0.3 * j, 1.0) * (10 + 5 * j);
      sum += std::sin(x[j][i] / (2 + j));
    }
    y[i] = sum + 0.3 * std::sin(i * 12.9898);
  }
}

std::unique_ptr<TModel> LoessModel(const std::string& surface, bool gaussian, int d = 2) {
  auto m = std::make_unique<TModel>();
  m->Kind = TModel::LoessKind;
  m->Name = "loess.csv";
  m->NTerms = d;
  m->NCoefficients = 1;
  m->PredictorNames = {"p", "q"};
  m->ResponseNames = {"r"};
  TDynamicDoubleDoublearray x;
  TDynamicDoubleArray y;
  SmoothData(60, d, x, y);
  m->Loess = std::make_unique<TLoess>();
  EXPECT_TRUE(m->Loess->Fit(y, x, 0.6, 2, true, {}, {}, gaussian, surface, "approximate"));
  return m;
}

std::string Bytes(TModelList& list) {
  TMemoryStream s;
  list.WriteToStream(s);
  return s.DataString();
}

std::string ValueBytes(const std::function<void(TWriter&)>& write) {
  TMemoryStream s;
  TWriter w(s);
  write(w);
  return s.DataString();
}

// The model values at a few points of each model of the list.
std::vector<double> Predictions(TModelList& list) {
  std::vector<double> out;
  for (int i = 0; i < list.Count(); ++i)
    for (double a : {-1.0, 0.5, 2.5, 7.0})
      for (double b : {0.2, 1.7, 9.0}) {
        TDynamicDoubleArray result{-12345};
        list.Items(i)->Predict(TDynamicDoubleArray{a, b}, result);
        out.push_back(result[0]);
      }
  return out;
}

void FillAllKinds(TModelList& list) {
  list.Add(RegressionModel());
  list.Add(GamModel());
  list.Add(GamModel(1));
  list.Add(LoessModel("interpolate", true));
  list.Add(LoessModel("interpolate", false));
  list.Add(LoessModel("direct", false));
}

}  // namespace

TEST(ModelFile, ByteLayoutOfValues) {
  TModelList empty;
  // The signature, a list begin and an end of list.
  EXPECT_EQ(Bytes(empty), std::string("TPF0\x01\x00", 6));
  struct TRow {
    int32_t Value;
    size_t Size;
    uint8_t Tag;
  };
  for (const TRow& r : {TRow{127, 2, 2}, TRow{-128, 2, 2}, TRow{128, 3, 3}, TRow{32767, 3, 3}, TRow{32768, 5, 4}}) {
    const std::string b = ValueBytes([&](TWriter& w) { w.WriteInteger(r.Value); });
    EXPECT_EQ(b.size(), r.Size) << r.Value;
    EXPECT_EQ(static_cast<uint8_t>(b[0]), r.Tag) << r.Value;
  }
  EXPECT_EQ(static_cast<uint8_t>(ValueBytes([](TWriter& w) { w.WriteString(std::string(255, 'a')); })[0]), 6);
  const std::string s256 = ValueBytes([](TWriter& w) { w.WriteString(std::string(256, 'a')); });
  EXPECT_EQ(static_cast<uint8_t>(s256[0]), 12);
  EXPECT_EQ(s256.size(), 1u + 4u + 256u);
  EXPECT_EQ(static_cast<uint8_t>(ValueBytes([](TWriter& w) { w.WriteString("Dübendorf"); })[0]), 20);
  // A real is its tag and ten bytes; reading it back is exact.
  const std::string real = ValueBytes([](TWriter& w) { w.WriteFloat(0.1); });
  EXPECT_EQ(real.size(), 11u);
  TMemoryStream in(real);
  TReader r(in);
  EXPECT_EQ(r.ReadFloat(), 0.1);
}

TEST(ModelFile, SaveLoadSaveIsByteIdenticalAndPredictsTheSame) {
  TTestModalUI ui;
  TModelList list;
  FillAllKinds(list);
  const std::string first = Bytes(list);
  const std::vector<double> before = Predictions(list);
  TModelList loaded;
  TMemoryStream in(first);
  loaded.ReadFromStream(in);
  ASSERT_EQ(loaded.Count(), list.Count());
  EXPECT_TRUE(ui.MessageTexts().empty());
  EXPECT_EQ(Bytes(loaded), first);
  const std::vector<double> after = Predictions(loaded);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << i;
  // Standard errors of a reloaded interpolated surface come from its stored
  // operator and equal those of the fit.
  TDynamicDoubleDoublearray points(2);
  points[0] = TDynamicDoubleArray{2.0, 5.0};
  points[1] = TDynamicDoubleArray{3.0, 8.0};
  for (int i : {3, 4, 5}) {
    TDynamicDoubleArray f1, se1, f2, se2;
    list.Items(i)->Loess->Predict(points, true, f1, se1);
    loaded.Items(i)->Loess->Predict(points, true, f2, se2);
    ASSERT_EQ(se2.Length(), 2);
    for (int p = 0; p < 2; ++p) {
      EXPECT_EQ(f2[p], f1[p]);
      EXPECT_NEAR(se2[p], se1[p], 1e-12 * se1[p]);
    }
  }
}

TEST(ModelFile, WhatEachKindStores) {
  TTestModalUI ui;
  TModelList list;
  list.Add(LoessModel("interpolate", true));
  list.Add(LoessModel("direct", true));
  TMemoryStream in(Bytes(list));
  TModelList loaded;
  loaded.ReadFromStream(in);
  ASSERT_EQ(loaded.Count(), 2);
  const TLoess& interp = *loaded.Items(0)->Loess;
  const TLoess& direct = *loaded.Items(1)->Loess;
  // An interpolated model keeps its observations too (after the model's
  // body), bit for bit, so that its contour plot spans the data.
  const TLoess& fitted = *list.Items(0)->Loess;
  for (int j = 0; j < 2; ++j)
    EXPECT_TRUE(std::equal(interp.X[j].begin(), interp.X[j].end(), fitted.X[j].begin(), fitted.X[j].end())) << j;
  EXPECT_TRUE(std::equal(interp.Y.begin(), interp.Y.end(), fitted.Y.begin(), fitted.Y.end()));
  EXPECT_EQ(direct.X[0].Length(), 60);
  EXPECT_EQ(direct.Y.Length(), 60);
  for (double w : direct.RobustnessWeights) EXPECT_EQ(w, 1.0);
  EXPECT_EQ(interp.State, LoessStateTreeBuilt);
  EXPECT_TRUE(interp.OperatorStored);
  // LOESS models hold no term powers: they are written as empty lists.
  EXPECT_EQ(static_cast<int>(loaded.Items(0)->TermPowers.size()), 2);
  EXPECT_EQ(loaded.Items(0)->TermPowers[0]->Count(), 0);
  // An additive model comes back with two arrays per term curve.
  TModelList gam;
  gam.Add(GamModel());
  TMemoryStream g(Bytes(gam));
  TModelList gamLoaded;
  gamLoaded.ReadFromStream(g);
  ASSERT_EQ(gamLoaded.Count(), 1);
  EXPECT_EQ(gamLoaded.Items(0)->TermCurves[0].Length(), 2);
  EXPECT_EQ(gamLoaded.Items(0)->Labels, (std::vector<std::string>{"low", "high"}));
}

// A library written before interpolated surfaces stored their observations
// reads, and gives the data's range back from the k-d tree's box exactly,
// also where the box's margin is not a share of the range (a short range
// near 0, without normalisation).
TEST(ModelFile, AnOlderLibraryGivesTheDataRangeBackFromTheBox) {
  TTestModalUI ui;
  const struct {
    double Low, High;
  } cases[] = {{7.5, 18}, {0.01, 0.05}, {-0.05, -0.01}, {-0.04, 0.03}, {-1234.5, 98765.25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Low);
    const int n = 40;
    TDynamicDoubleDoublearray x(1);
    x[0] = TDynamicDoubleArray(n);
    TDynamicDoubleArray y(n);
    for (int i = 0; i < n; ++i) {
      const double t = (i * 7 % n) / (n - 1.0);
      x[0][i] = c.Low + (c.High - c.Low) * t;
      y[i] = std::sin(6 * t) + 0.1 * (i % 3);
    }
    TModelList list;
    list.Add(LoessModel("interpolate", true, 1));
    TLoess& lo = *list.Items(0)->Loess;
    lo = TLoess();
    ASSERT_TRUE(lo.Fit(y, x, 0.6, 2, false, {}, {}, true, "interpolate", "approximate"));
    const std::string bytes = Bytes(list);
    const size_t observations = bytes.find("TLoessData");
    ASSERT_NE(observations, std::string::npos);
    TMemoryStream older(bytes.substr(0, observations - 2) + bytes.back());
    TModelList loaded;
    ASSERT_TRUE(loaded.ReadFromStream(older));
    ASSERT_EQ(loaded.Count(), 1);
    const TLoess& read = *loaded.Items(0)->Loess;
    EXPECT_EQ(read.Y.Length(), 0);
    double low = 0, high = 0, readLow = 0, readHigh = 0;
    ASSERT_TRUE(lo.DataRange(0, low, high));
    ASSERT_TRUE(read.DataRange(0, readLow, readHigh));
    EXPECT_EQ(readLow, low);
    EXPECT_EQ(readHigh, high);
  }
  EXPECT_TRUE(ui.MessageTexts().empty());
}

TEST(ModelEvaluation, RegressionByTermPowers) {
  auto m = RegressionModel();
  TDynamicDoubleArray out{0};
  m->Predict(TDynamicDoubleArray{2, 1}, out);
  // 1.5 + 2*2 - 0.25*4 + 3*1
  EXPECT_DOUBLE_EQ(out[0], 7.5);
}

// A crafted library with power terms and no coefficient row crashed the
// contour plot: evaluation read the row that does not exist.
TEST(ModelEvaluation, ARegressionWithoutItsCoefficientsAddsNothingForThem) {
  auto m = RegressionModel();
  TDynamicDoubleArray out{0};
  m->Coefficients = TDynamicDoubleDoublearray();
  m->Predict(TDynamicDoubleArray{2, 1}, out);
  EXPECT_EQ(out[0], 0);
  m->Coefficients = TDynamicDoubleDoublearray(1);
  m->Coefficients[0] = TDynamicDoubleArray{0, 1.5, 2};  // the constant and x only
  m->Predict(TDynamicDoubleArray{2, 1}, out);
  EXPECT_DOUBLE_EQ(out[0], 5.5);
}

TEST(ModelFile, ARegressionWithoutItsCoefficientsIsRefused) {
  TTestModalUI ui;
  const std::pair<const char*, void (*)(TModel&)> damages[] = {
      {"no response row", [](TModel& m) { m.NResponses = 0; }},
      {"fewer coefficients than terms", [](TModel& m) { m.NCoefficients = 4; }},
  };
  for (const auto& [name, damage] : damages) {
    SCOPED_TRACE(name);
    TModelList list;
    list.Add(RegressionModel());
    list.Add(RegressionModel());
    damage(*list.Items(1));
    const std::string b = Bytes(list);
    TMemoryStream in(b);
    TModelList loaded;
    EXPECT_FALSE(loaded.ReadFromStream(in));
    EXPECT_EQ(loaded.Count(), 1);  // the sound model before it stays
    EXPECT_EQ(ui.MessageTexts().back(), OldVersion);
  }
}

TEST(ModelEvaluation, GamTermsLinksAndExtrapolation) {
  auto m = GamModel();
  TDynamicDoubleArray out{0};
  // Inside: at the curve points the term curves give their values exactly.
  m->Predict(TDynamicDoubleArray{1, 2}, out);
  EXPECT_NEAR(out[0], 0.5 + (0.5 + 0.1 * 1) + (1 - 0.2 * 2), 1e-12);
  // Held ends: below the first point the term's end value fs[0] + b xs[0].
  m->ExtrapolateLinear = false;
  m->Predict(TDynamicDoubleArray{-3, 5}, out);
  EXPECT_NEAR(out[0], 0.5 + (0.2 + 0.1 * 0) + (1 - 0.2 * 2), 1e-12);
  // Continued ends: a two-point curve extrapolates along its line.
  m->ExtrapolateLinear = true;
  m->Predict(TDynamicDoubleArray{1, 3}, out);
  EXPECT_NEAR(out[0], 0.5 + (0.5 + 0.1) + (3 - 0.2 * 3), 1e-12);
  // An inverse link at a linear predictor of 0.
  auto inv = GamModel(3);
  inv->Constants[0] = -(0.5 + 0.1) - (1 - 0.2 * 2);
  inv->Predict(TDynamicDoubleArray{1, 2}, out);
  EXPECT_EQ(out[0], 10000);
  // The logistic link far beyond the data: 1, not NaN (e^v overflows).
  auto logit = GamModel(1);
  logit->Constants[0] = 800;
  logit->Predict(TDynamicDoubleArray{1, 2}, out);
  EXPECT_EQ(out[0], 1.0);
  // All curve points within 1e-12 of each other: the last curve value.
  auto close = GamModel();
  close->TermCurves[1][0] = TDynamicDoubleArray{1, 1 + 1e-13};
  close->TermCurves[1][1] = TDynamicDoubleArray{4, 6};
  EXPECT_EQ(InterpolateTermCurve(*close, 1, 3), 6);
}

TEST(ModelFile, FormatMessages) {
  {
    TTestModalUI ui;
    TModelList list;
    TMemoryStream in(std::string("XPF0\x01\x00", 6));
    list.ReadFromStream(in);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"File corrupted - recreate model"});
  }
  {
    // An unknown kind: the message, and the model is read as kind 0.
    TTestModalUI ui;
    TModelList list;
    list.Add(RegressionModel());
    std::string b = Bytes(list);
    const size_t at = b.find("moRegression");
    b.replace(at, 12, "moUnknownXYZ");
    TMemoryStream in(b);
    TModelList loaded;
    loaded.ReadFromStream(in);
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.Items(0)->Kind, 0);
    EXPECT_EQ(ui.MessageTexts().front(), "Model type not recognised");
  }
  {
    // A nested list without its signature is left empty.
    TTestModalUI ui;
    TModelList list;
    list.Add(RegressionModel());
    list.Add(RegressionModel());
    std::string b = Bytes(list);
    const size_t names = b.rfind("TPF0\x01\x06\x01x", std::string::npos);  // second model's predictor names
    ASSERT_NE(names, std::string::npos);
    b.replace(names, 4, "TPFX");
    TMemoryStream in(b);
    TModelList loaded;
    loaded.ReadFromStream(in);
    EXPECT_EQ(ui.MessageTexts().front(), "File corrupted - re-import data");
    ASSERT_GE(loaded.Count(), 1);
  }
}

TEST(ModelFile, TruncatedFilesKeepTheCompleteModels) {
  TTestModalUI ui;
  TModelList list;
  list.Add(RegressionModel());
  list.Add(GamModel());
  list.Add(LoessModel("interpolate", true));
  const std::string b = Bytes(list);
  std::set<std::string> allowed = {OldVersion, "File corrupted - recreate model", "File corrupted - re-import data",
                                   "Model type not recognised"};
  for (size_t len = 0; len < b.size(); len += (len < 2000 ? 1 : 97)) {
    TMemoryStream in(b.substr(0, len));
    TModelList loaded;
    const size_t before = ui.Messages.size();
    loaded.ReadFromStream(in);
    EXPECT_LT(loaded.Count(), 3) << len;
    ASSERT_GT(ui.Messages.size(), before) << len;
    for (size_t i = before; i < ui.Messages.size(); ++i)
      EXPECT_TRUE(allowed.count(ui.Messages[i].Text)) << ui.Messages[i].Text;
  }
}

TEST(ModelFile, CorruptedBytesGiveOnlyTheFormatsMessages) {
  TTestModalUI ui;
  TModelList list;
  list.Add(LoessModel("interpolate", false));
  list.Add(LoessModel("direct", true));
  const std::string b = Bytes(list);
  std::set<std::string> allowed = {OldVersion, "File corrupted - recreate model", "File corrupted - re-import data",
                                   "Model type not recognised"};
  // Every byte of the head of the file (tags, counts, the LOESS block's
  // dimensions) and a spread of later ones, each set to a few bad values.
  std::vector<std::string> readMessages;
  for (size_t pos = 0; pos < b.size(); pos += (pos < 700 ? 1 : 53)) {
    for (uint8_t v : {0x00, 0x05, 0x7F, 0xFF}) {
      std::string c = b;
      c[pos] = static_cast<char>(v);
      TMemoryStream in(c);
      TModelList loaded;
      const size_t before = ui.Messages.size();
      loaded.ReadFromStream(in);
      for (size_t i = before; i < ui.Messages.size(); ++i) readMessages.push_back(ui.Messages[i].Text);
      // Whatever was read can be evaluated (the engine may show its own
      // notices for odd numbers) without a crash.
      for (int i = 0; i < loaded.Count(); ++i) {
        TDynamicDoubleArray out{0};
        loaded.Items(i)->Predict(TDynamicDoubleArray{1, 2}, out);
      }
    }
  }
  for (const std::string& m : readMessages) {
    const bool known = allowed.count(m) > 0;
    EXPECT_TRUE(known) << m;
    if (!known) break;
  }
}

TEST(ModelFile, LoessBoundsAreChecked) {
  TTestModalUI ui;
  TModelList list;
  list.Add(RegressionModel());
  list.Add(LoessModel("interpolate", true));
  const std::string b = Bytes(list);
  // The LOESS block starts after the family, surface and statistics strings
  // and the normalisation flag; the next integer is d.
  const size_t at = b.find("approximate") + std::string("approximate").size() + 1;
  ASSERT_EQ(static_cast<uint8_t>(b[at]), 2);  // tag of a one-byte integer
  for (int8_t d : {0, 9, -1}) {
    std::string c = b;
    c[at + 1] = static_cast<char>(d);
    TMemoryStream in(c);
    TModelList loaded;
    loaded.ReadFromStream(in);
    EXPECT_EQ(loaded.Count(), 1) << int(d);  // the regression model before it stays
    EXPECT_EQ(ui.MessageTexts().back(), OldVersion);
  }
}

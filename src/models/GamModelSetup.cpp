// The additive model's terms and settings checked, and its data read and
// prepared. The engine's arrays are indexed from 1 (element 0 a spare
// slot), see GamArrays.h.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Gam.h"
#include "GamData.h"
#include "NumberFormat.h"

namespace {

constexpr double kMinimumStart = 99999;       // start of the running minima of the reading
constexpr int kInsertionLimit = 11;           // ranges this short are finished by insertion

bool IsRole(const std::string& type) {
  return type == "response " || type == "predictor " || type == "factor " || type == "weight " ||
         type == "denom " || type == "censoring ";
}

}  // namespace

void SortWithIndex(double* v, int* a, int lower, int upper) {
  // Singleton's quicksort (CACM 347), transcribed with its labels: median
  // of three, the larger part stacked and the smaller one sorted next, and
  // ranges of at most 11 elements finished by straight insertion with the
  // element before them as the sentinel (a range at the lower bound has
  // none and is partitioned further). The stack grows as needed.
  std::vector<int> il, iu;
  int i = lower, j = upper;
  int k, l, ij, t, tt;
  double vt, vtt;
L10:
  if (i >= j) goto L80;
L20:
  k = i;
  ij = (j + i) / 2;
  t = a[ij];
  vt = v[ij];
  if (v[i] > vt) {
    a[ij] = a[i];
    a[i] = t;
    t = a[ij];
    v[ij] = v[i];
    v[i] = vt;
    vt = v[ij];
  }
  l = j;
  if (v[j] < vt) {
    a[ij] = a[j];
    a[j] = t;
    t = a[ij];
    v[ij] = v[j];
    v[j] = vt;
    vt = v[ij];
    if (v[i] > vt) {
      a[ij] = a[i];
      a[i] = t;
      t = a[ij];
      v[ij] = v[i];
      v[i] = vt;
      vt = v[ij];
    }
  }
  for (;;) {
    do --l;
    while (v[l] > vt);
    tt = a[l];
    vtt = v[l];
    do ++k;
    while (v[k] < vt);
    if (k > l) break;
    a[l] = a[k];
    a[k] = tt;
    v[l] = v[k];
    v[k] = vtt;
  }
  if (l - i <= j - k) {
    il.push_back(k);
    iu.push_back(j);
    j = l;
  } else {
    il.push_back(i);
    iu.push_back(l);
    i = k;
  }
  goto L90;
L80:
  if (il.empty()) return;
  i = il.back();
  j = iu.back();
  il.pop_back();
  iu.pop_back();
L90:
  if (j - i >= kInsertionLimit) goto L20;
  if (i == lower) goto L10;
  for (--i;;) {
    ++i;
    if (i == j) goto L80;
    t = a[i + 1];
    vt = v[i + 1];
    if (v[i] <= vt) continue;
    k = i;
    do {
      a[k + 1] = a[k];
      v[k + 1] = v[k];
      --k;
    } while (vt < v[k]);
    a[k + 1] = t;
    v[k + 1] = vt;
  }
}

bool TGam::CheckSpecification(const TGamData& data, int& n, int& nTerms, int& nVar, int& nSmooth) {
  nVar = data.NVar;
  n = data.NObs;
  if (Family == "cox ") Intercept = true;
  nTerms = 0;
  nSmooth = 0;
  bool factor = false;
  for (int v = 1; v <= nVar; ++v) {
    const std::string& type = Types[v];
    if (!IsRole(type)) {
      AddReportLine("Error: illegal variable type (RESPONSE, PREDICTOR etc) ");
      return false;
    }
    if (type == "predictor " || type == "factor ") {
      if (DF[v] > 0) {
        if (type == "predictor ") {
          nTerms += 1;
          if (DF[v] > 1) nSmooth += 1;
        } else {
          nTerms += DF[v];
          factor = true;
        }
      } else if (DF[v] < 0) {
        // A negative df would add a column in the reading that the sizes
        // here do not hold.
        AddReportLine(TReportLine("Error: illegal value of degrees of freedom for ") << type);
        return false;
      }
    } else if (DF[v] != 0) {
      AddReportLine(TReportLine("Error: illegal value of degrees of freedom for ") << type);
      return false;
    }
  }
  if ((Family == "cox ") != (Link == "cox ")) {
    AddReportLine("Error: bad family - link specification");
    return false;
  }
  if (!(LocalScoringThreshold > 0) || !(BackfittingThreshold > 0)) {
    AddReportLine("Error: bad THRESHOLD specification");
    return false;
  }
  if (LocalScoringMaxIter < 1 || BackfittingMaxIter < 1) {
    AddReportLine("Error: illegal specification of maximum iterations");
    return false;
  }
  if (Intercept) nTerms += 1;
  if (factor && !Intercept) {
    AddReportLine("Error: with a factor in the model, a constant term should be in the model as well");
    return false;
  }
  return true;
}

std::string TGam::ObservationName(int i, const char* place) const {
  // Rows with a blank cell are not in the block, so its place is not the
  // record the user finds in the grid.
  if (Data && i >= 1 && i <= static_cast<int>(Data->Records.size()))
    return "record " + std::to_string(Data->Records[static_cast<size_t>(i - 1)]);
  return place + std::to_string(i);
}

bool TGam::ReadModelVariables() {
  const int n = NObs;
  for (int v = 1; v <= NVar; ++v) VariableKind[v] = -1;
  for (int i = 1; i <= n; ++i) {
    PriorWeights[i] = 1;
    Denominator[i] = 1;
  }
  DenominatorVar = 0;
  ZeroWeightCount = 0;
  NoTrialsCount = 0;
  TermCount = 0;
  int responses = 0, weights = 0, denominators = 0, censorings = 0;
  double responseMin = kMinimumStart;
  for (int v = 1; v <= NVar; ++v) {
    const std::string& type = Types[v];
    const double* col = DataCopy.Col(v);
    if (type == "response ") {
      ++responses;
      VariableKind[v] = 2;
      ResponseVar = v;
      for (int i = 1; i <= n; ++i) {
        Response[i] = col[i];
        responseMin = std::min(responseMin, col[i]);
      }
    } else if (type == "weight ") {
      ++weights;
      double sum = 0;
      for (int i = 1; i <= n; ++i) {
        if (col[i] < 0) {
          AddReportLine("Error: negative weight");
          return false;
        }
        PriorWeights[i] = col[i];
        sum += col[i];
      }
      if (sum == 0) {
        AddReportLine("Error: all weights are zero");
        return false;
      }
      VariableKind[v] = 2;
    } else if (type == "denom ") {
      ++denominators;
      DenominatorVar = v;
      VariableKind[v] = 4;
      // Only a binomial model reads it (others warn below and ignore it).
      // A row of no trials (0 of 0) adds nothing to the likelihood: it
      // takes no part, as a row of weight 0 (below); a negative count of
      // trials is an error of the data.
      if (Family == "binom")
        for (int i = 1; i <= n; ++i) {
          if (!(col[i] >= 0)) {
            AddReportLine(TReportLine("Error: denominator value < 0 for ") << ObservationName(i));
            return false;
          }
          Denominator[i] = col[i];
        }
    } else if (type == "censoring ") {
      ++censorings;
      VariableKind[v] = 5;
      for (int i = 1; i <= n; ++i) {
        if (col[i] != 0 && col[i] != 1) {
          AddReportLine(TReportLine("Error: censoring variable <> 0 or 1 for ") << ObservationName(i, "obs "));
          return false;
        }
        Censoring[i] = static_cast<int>(col[i]);
      }
    } else if (DF[v] != 0) {  // predictor or factor in the model
      ++TermCount;
      if (!PrepareTerm(v)) return false;
    } else {
      VariableKind[v] = 0;
    }
  }
  std::vector<bool> noTrials(static_cast<size_t>(n) + 1, false);
  if (Family == "binom" && DenominatorVar > 0) {
    int rowsWithTrials = 0;
    for (int i = 1; i <= n; ++i) {
      if (Response[i] == MissingCode) {  // stays missing, not a proportion
        if (Denominator[i] == 0) Denominator[i] = 1;  // a row of no part keeps its start value finite
        continue;
      }
      if (Denominator[i] == 0) {
        if (Response[i] > 0) {
          AddReportLine(TReportLine("Error: binomial response > denominator for ") << ObservationName(i));
          return false;
        }
        noTrials[i] = true;
        ++NoTrialsCount;
        Denominator[i] = 1;
        PriorWeights[i] = 0;
        continue;
      }
      ++rowsWithTrials;
      Response[i] /= Denominator[i];
      if (Response[i] > 1) {
        AddReportLine(TReportLine("Error: binomial response > denominator for ") << ObservationName(i));
        return false;
      }
    }
    if (rowsWithTrials == 0 && NoTrialsCount > 0) {
      AddReportLine("Error: every denominator is 0 (no trials)");
      return false;
    }
  }
  if (Family == "gamma" && !(responseMin > 0)) {
    AddReportLine("Error: illegal response value for gamma distribution");
    AddReportLine("The values of the response variable should be greater than 0");
    return false;
  }
  if ((Family == "poiss" || Family == "binom") && responseMin < 0) {
    if (Family == "poiss")
      AddReportLine("Error: illegal response value for poisson distribution");
    else
      AddReportLine("Error: illegal response value for binomial distribution");
    AddReportLine("The response variable should not have negative values");
    return false;
  }
  const bool cox = Family == "cox ";
  if (cox) Intercept = true;
  int missing = 0;
  for (int i = 1; i <= n; ++i) {
    if (Response[i] == MissingCode) {
      PriorWeights[i] = 0;
      Response[i] = 0;
      ++missing;
    } else if (PriorWeights[i] == 0 && !noTrials[i]) {
      ++ZeroWeightCount;
    }
    ModelMatrix(i, 0) = Response[i];
  }
  if (missing > 0) {
    AddReportLine(TReportLine() << missing << " cases of missing response variable, or "
                                << FormatNumber(100.0 * missing / n, 2, 4) << "% of the data");
    AddReportLine("Their weights will be set to 0");
  }
  if (cox && censorings > 0) {
    // Time order, events before censored times within ties.
    std::vector<double> sorted(Response.Data(), Response.Data() + n + 1);
    std::vector<int> order(static_cast<size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) order[i] = i;
    SortWithIndex(sorted.data(), order.data(), 1, n);
    for (int start = 1; start <= n;) {
      int end = start;
      while (end < n && sorted[end + 1] == sorted[start]) ++end;
      if (end > start) {
        std::vector<double> key(static_cast<size_t>(end - start) + 2);
        std::vector<int> idx(key.size());
        for (int i = start; i <= end; ++i) {
          key[i - start + 1] = -Censoring[order[i]];
          idx[i - start + 1] = order[i];
        }
        SortWithIndex(key.data(), idx.data(), 1, end - start + 1);
        for (int i = start; i <= end; ++i) order[i] = idx[i - start + 1];
      }
      start = end + 1;
    }
    auto permute = [&](auto& get) {
      using T = std::remove_reference_t<decltype(get(1))>;
      std::vector<T> copy(static_cast<size_t>(n) + 1);
      for (int i = 1; i <= n; ++i) copy[i] = get(order[i]);
      for (int i = 1; i <= n; ++i) get(i) = copy[i];
    };
    auto response = [&](int i) -> double& { return Response[i]; };
    auto censoring = [&](int i) -> int& { return Censoring[i]; };
    auto weight = [&](int i) -> double& { return PriorWeights[i]; };
    permute(response);
    permute(censoring);
    permute(weight);
    for (int j = 0; j <= NTerms; ++j) {
      auto column = [&, j](int i) -> double& { return ModelMatrix(i, j); };
      permute(column);
    }
  }
  const char* error = nullptr;  // the writer's own texts below
  if (cox && censorings == 0)
    error = "Error: no censoring variable specified for Cox model";
  else if (responses == 0)
    error = "Error: no response variable specified";
  else if (cox && TermCount == 0)
    error = "Error: Cox model requires at least one factor or predictor";
  else if (!Intercept && TermCount == 0)
    error = "Error: model requires at least a constant term, or factor or predictor";
  else if (responses >= 2)
    error = "Error more than one response variable specified";
  else if (censorings >= 2)
    error = "Error more than one censoring variable specified";
  else if (weights >= 2)
    error = "Error more than one weight variable specified";
  else if (denominators >= 2)
    error = "Error more than one denominator specified";
  if (error) {
    AddReportLine(TReportLine::Markup(error));
    return false;
  }
  if (denominators == 1 && Family != "binom")
    AddReportLine(" Warning: Binomial model not specified so DENOM variable ignored");
  if (censorings == 1 && !cox) AddReportLine(" Warning: Cox model not specified so CENSORING variable ignored");
  return true;
}

bool TGam::PrepareTerm(int v) {
  const int t = TermCount;
  VariableKind[v] = 1;
  TermVariable[t] = v;
  const double* col = DataCopy.Col(v);
  for (int i = 1; i <= NObs; ++i) ModelMatrix(i, t) = col[i];
  if (Types[v] == "factor ") {
    TermDF[t] = DF[v];
    return CodeFactor(v);
  }
  if (DF[v] == 1) {
    TermKind[t] = 2;
    TermDF[t] = 1;
  } else {
    TermKind[t] = 1;
    TermDF[t] = DF[v];
  }
  int missing = 0;
  for (int i = 1; i <= NObs; ++i)
    if (col[i] == MissingCode) ++missing;
  if (missing > 0)
    AddReportLine(TReportLine(" variable ") << v - 2 << " has " << missing << " missing observations"
                                            << "\r" << " they will receive a fitted value of 0 for this variable");
  return true;
}

bool TGam::CodeFactor(int v) {
  const int n = NObs;
  const int t = TermCount;
  const double* col = DataCopy.Col(v);
  std::vector<double> sorted(col, col + n + 1);
  std::vector<int> order(static_cast<size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) order[i] = i;
  SortWithIndex(sorted.data(), order.data(), 1, n);
  // Levels seen only in observations of weight 0 (missing responses) do
  // not count: their indicator column would be all zero once weighted. The
  // weight and response variables may come after the factor, so they are
  // looked up in the data rather than in the arrays filled so far.
  auto weighted = [&](int i) {
    for (int u = 1; u <= NVar; ++u) {
      if (Types[u] == "weight " && !(DataCopy(i, u) > 0)) return false;
      if (Types[u] == "denom " && Family == "binom" && DataCopy(i, u) == 0) return false;  // no trials
      if (Types[u] == "response " && DataCopy(i, u) == MissingCode) return false;
    }
    return true;
  };
  std::vector<double> levels{sorted[1]};
  for (int i = 2; i <= n; ++i)
    if (sorted[i] > levels.back() && weighted(order[i])) levels.push_back(sorted[i]);
  const int count = static_cast<int>(levels.size());
  const int wanted = static_cast<int>(TermDF[t]);
  const TDataText name(Names[v]);
  // Levels such as station numbers may lie above the code, so the missing
  // category is not always the last.
  const auto missing = std::find(levels.begin(), levels.end(), MissingCode);
  if (missing != levels.end())
    AddReportLine(TReportLine(" For missing data in variable ") << name << " , creating new category  "
                                                                << missing - levels.begin() + 1 << " (missing)");
  if (count != wanted + 1) {
    AddReportLine(TReportLine("Error: for variable ") << name << ", the number of distinct values is " << count
                                                      << "; the degrees of freedom should be " << count - 1);
    return false;
  }
  VariableKind[v] = count + 100;
  for (double level : levels) Levels.push_back(level);
  for (int j = 2; j <= count; ++j) {
    const int o = t + j - 2;
    TermVariable[o] = v;
    TermKind[o] = o + 100;
    const std::string label = static_cast<size_t>(j - 1) < Labels.size() ? Labels[j - 1] : FormatNumber(levels[j - 1], 0, 15);
    TermSuffix[o] = "(" + label + ")";
    TermDF[o] = 1;
    for (int i = 1; i <= n; ++i) ModelMatrix(i, o) = col[i] == levels[j - 1] ? 1 : 0;
  }
  TermCount = t + count - 2;
  return true;
}

void TGam::ImputeMissingPredictors() {
  const int n = NObs;
  for (int j = 1; j <= NTerms; ++j) {
    double* x = ModelMatrix.Col(j);
    double sum = 0, sumw = 0;
    bool any = false;
    for (int i = 1; i <= n; ++i) {
      if (x[i] != MissingCode) {
        sum += PriorWeights[i] * x[i];
        sumw += PriorWeights[i];
      } else {
        any = true;
      }
    }
    if (!any) continue;
    const double mean = sumw > 0 ? sum / sumw : 0;
    for (int i = 1; i <= n; ++i)
      if (x[i] == MissingCode) x[i] = mean;
  }
}

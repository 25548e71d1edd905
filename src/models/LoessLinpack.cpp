/*
 * Provides the dense linear algebra of the local fits: vector helpers, a Householder QR
 * factorisation and a singular value decomposition. Dqrdc must run first, because Dqrsl applies
 * the reflections it leaves in x and qraux; Dsvdc then works on the small triangle. Matrices are
 * stored by columns and reached through the 1-based Mat, and the work vectors of the
 * factorisations are 1-based too. The vector helpers instead take a pointer to the first element
 * and a stride, so a stride equal to the leading dimension walks along a row.
 */
#include "LoessLinpack.h"

#include <algorithm>
#include <cmath>

namespace loess_linpack {

namespace {
// Iterations of the QR sweep allowed per singular value.
constexpr int MaxSvdIterations = 30;
// The size of a with the sign of b; a zero b counts as positive.
double Sign(double a, double b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); }
}  // namespace

// Euclidean norm, scaled by the largest entry so far so that squares neither overflow nor
// underflow. For 3, 4: scale 3 and ssq 1, then ssq = 1 + 9/16 = 1.5625 and scale 4, giving 4 *
// 1.25 = 5.
double Dnrm2(int n, const double* x, int incx) {
  if (n < 1 || incx < 1) return 0;
  if (n == 1) return std::fabs(x[0]);
  double scale = 0, ssq = 1;
  for (int i = 0; i < n; ++i) {
    const double v = x[static_cast<long>(i) * incx];
    if (v != 0) {
      const double a = std::fabs(v);
      if (scale < a) {
        ssq = 1 + ssq * (scale / a) * (scale / a);
        scale = a;
      } else {
        ssq += (a / scale) * (a / scale);
      }
    }
  }
  return scale * std::sqrt(ssq);
}

double Ddot(int n, const double* x, int incx, const double* y, int incy) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += x[static_cast<long>(i) * incx] * y[static_cast<long>(i) * incy];
  return sum;
}

void Daxpy(int n, double a, const double* x, int incx, double* y, int incy) {
  if (n <= 0 || a == 0) return;
  for (int i = 0; i < n; ++i) y[static_cast<long>(i) * incy] += a * x[static_cast<long>(i) * incx];
}

void Dscal(int n, double a, double* x, int incx) {
  for (int i = 0; i < n; ++i) x[static_cast<long>(i) * incx] *= a;
}

void Dswap(int n, double* x, int incx, double* y, int incy) {
  for (int i = 0; i < n; ++i) std::swap(x[static_cast<long>(i) * incx], y[static_cast<long>(i) * incy]);
}

// Finds the rotation that turns (a, b) into (r, 0). For a = 3, b = 4 it gives r = 5, c = 0.6, s =
// 0.8. Both inputs are overwritten, a by r and b by the code z, so callers must set b afresh
// before using it again.
void Drotg(double& a, double& b, double& c, double& s) {
  const double roe = std::fabs(a) > std::fabs(b) ? a : b;
  const double scale = std::fabs(a) + std::fabs(b);
  double r, z;
  if (scale == 0) {
    c = 1;
    s = 0;
    r = 0;
    z = 0;
  } else {
    r = scale * std::sqrt((a / scale) * (a / scale) + (b / scale) * (b / scale));
    r = Sign(1, roe) * r;
    c = a / r;
    s = b / r;
    z = 1;
    if (std::fabs(a) > std::fabs(b)) z = s;
    if (std::fabs(b) >= std::fabs(a) && c != 0) z = 1 / c;
  }
  a = r;
  b = z;
}

void Drot(int n, double* x, int incx, double* y, int incy, double c, double s) {
  for (int i = 0; i < n; ++i) {
    double& xi = x[static_cast<long>(i) * incx];
    double& yi = y[static_cast<long>(i) * incy];
    // Held in t because the next line still needs the old xi.
    const double t = c * xi + s * yi;
    yi = c * yi - s * xi;
    xi = t;
  }
}

// Leaves R on and above the diagonal of x and the reflection vectors below it, with their leading
// elements in qraux. Columns are not pivoted, so R alone does not reveal the rank. For a column
// (3, 4), the norm is 5, the scaled vector (0.6, 0.8) becomes (1.6, 0.8), qraux is 1.6 and the
// diagonal -5.
void Dqrdc(double* x, int ldx, int n, int p, double* qraux) {
  const int lup = std::min(n, p);
  for (int l = 1; l <= lup; ++l) {
    qraux[l] = 0;
    if (l == n) continue;
    double* xll = &Mat(x, ldx, l, l);
    double nrmxl = Dnrm2(n - l + 1, xll, 1);
    // A zero column needs no reflection; its qraux stays 0, which tells Dqrsl to skip it.
    if (nrmxl == 0) continue;
    // Giving the norm the sign of the pivot makes the scaled pivot nonnegative, so adding 1 cannot
    // cancel and the later divisor is at least 1.
    if (*xll != 0) nrmxl = Sign(nrmxl, *xll);
    Dscal(n - l + 1, 1.0 / nrmxl, xll, 1);
    *xll = 1.0 + *xll;
    for (int j = l + 1; j <= p; ++j) {
      double* xlj = &Mat(x, ldx, l, j);
      const double t = -Ddot(n - l + 1, xll, 1, xlj, 1) / *xll;
      Daxpy(n - l + 1, t, xll, 1, xlj, 1);
    }
    qraux[l] = *xll;
    *xll = -nrmxl;
  }
}

// Overwrites y with Q y for job 10000 and with Q transposed times y for any other job. During a
// reflection the diagonal of x is replaced by the qraux element and then restored, so x is
// unchanged on return but must be writable.
void Dqrsl(double* x, int ldx, int n, int k, const double* qraux, double* y, int job) {
  const int ju = std::min(k, n - 1);
  if (ju == 0) return;  // with one row Q is the identity
  auto reflect = [&](int j) {
    if (qraux[j] == 0) return;
    double* xjj = &Mat(x, ldx, j, j);
    const double saved = *xjj;
    *xjj = qraux[j];
    const double t = -Ddot(n - j + 1, xjj, 1, &y[j], 1) / *xjj;
    Daxpy(n - j + 1, t, xjj, 1, &y[j], 1);
    *xjj = saved;
  };
  if (job == 10000) {
    // Q is the product of the reflections from first to last, so Q y applies the last one first;
    // the transpose takes them in the opposite order.
    for (int j = ju; j >= 1; --j) reflect(j);
  } else {
    for (int j = 1; j <= ju; ++j) reflect(j);
  }
}

// Returns 0 on success, with s nonnegative and descending. A nonzero result m means the iteration
// limit was reached and only the values after s[m] have converged. The contents of x are
// destroyed; u may share its storage, as in LocalFit.
int Dsvdc(double* x, int ldx, int n, int p, double* s, double* e, double* u, int ldu, double* v, int ldv,
          double* work) {
  auto X = [&](int i, int j) -> double& { return Mat(x, ldx, i, j); };
  auto U = [&](int i, int j) -> double& { return Mat(u, ldu, i, j); };
  auto V = [&](int i, int j) -> double& { return Mat(v, ldv, i, j); };
  const bool wantu = true, wantv = true;
  const int ncu = std::min(n, p);
  int info = 0;

  // Reduce x to bidiagonal form, keeping the transformations.
  const int nct = std::min(n - 1, p);
  // Counts the row reflections. A 4 by 4 matrix takes three column reflections and two row
  // reflections.
  const int nrt = std::max(0, std::min(p - 2, n));
  const int lu = std::max(nct, nrt);
  for (int l = 1; l <= lu; ++l) {
    const int lp1 = l + 1;
    if (l <= nct) {
      s[l] = Dnrm2(n - l + 1, &X(l, l), 1);
      if (s[l] != 0) {
        if (X(l, l) != 0) s[l] = Sign(s[l], X(l, l));
        Dscal(n - l + 1, 1.0 / s[l], &X(l, l), 1);
        X(l, l) = 1.0 + X(l, l);
      }
      s[l] = -s[l];
    }
    for (int j = lp1; j <= p; ++j) {
      if (l <= nct && s[l] != 0) {
        const double t = -Ddot(n - l + 1, &X(l, l), 1, &X(l, j), 1) / X(l, l);
        Daxpy(n - l + 1, t, &X(l, l), 1, &X(l, j), 1);
      }
      // Row l is gathered in e, where the row reflection is then formed.
      e[j] = X(l, j);
    }
    if (wantu && l <= nct)
      for (int i = l; i <= n; ++i) U(i, l) = X(i, l);
    if (l <= nrt) {
      e[l] = Dnrm2(p - l, &e[lp1], 1);
      if (e[l] != 0) {
        if (e[lp1] != 0) e[l] = Sign(e[l], e[lp1]);
        Dscal(p - l, 1.0 / e[l], &e[lp1], 1);
        e[lp1] = 1.0 + e[lp1];
      }
      e[l] = -e[l];
      if (lp1 <= n && e[l] != 0) {
        // Applies the row reflection to the remaining rows: work first collects their products
        // with the vector in e, then each column is corrected.
        for (int i = lp1; i <= n; ++i) work[i] = 0;
        for (int j = lp1; j <= p; ++j) Daxpy(n - l, e[j], &X(lp1, j), 1, &work[lp1], 1);
        for (int j = lp1; j <= p; ++j) Daxpy(n - l, -e[j] / e[lp1], &work[lp1], 1, &X(lp1, j), 1);
      }
      if (wantv)
        for (int i = lp1; i <= p; ++i) V(i, l) = e[i];
    }
  }

  // The final bidiagonal matrix of order m.
  int m = std::min(p, n + 1);
  const int nctp1 = nct + 1, nrtp1 = nrt + 1;
  // No column reflection reached this last diagonal element, so it is taken over as it stands.
  if (nct < p) s[nctp1] = X(nctp1, nctp1);
  if (n < m) s[m] = 0;
  if (nrtp1 < m) e[nrtp1] = X(nrtp1, m);
  e[m] = 0;

  if (wantu) {
    for (int j = nctp1; j <= ncu; ++j) {
      for (int i = 1; i <= n; ++i) U(i, j) = 0;
      U(j, j) = 1;
    }
    // Going backwards lets each reflection act only on the columns already built from l on. Where
    // s[l] is 0 there was no reflection, and the column of the identity is used.
    for (int l = nct; l >= 1; --l) {
      if (s[l] != 0) {
        for (int j = l + 1; j <= ncu; ++j) {
          const double t = -Ddot(n - l + 1, &U(l, l), 1, &U(l, j), 1) / U(l, l);
          Daxpy(n - l + 1, t, &U(l, l), 1, &U(l, j), 1);
        }
        Dscal(n - l + 1, -1.0, &U(l, l), 1);
        U(l, l) = 1.0 + U(l, l);
        for (int i = 1; i < l; ++i) U(i, l) = 0;
      } else {
        for (int i = 1; i <= n; ++i) U(i, l) = 0;
        U(l, l) = 1;
      }
    }
  }
  if (wantv) {
    for (int l = p; l >= 1; --l) {
      const int lp1 = l + 1;
      if (l <= nrt && e[l] != 0) {
        for (int j = lp1; j <= p; ++j) {
          const double t = -Ddot(p - l, &V(lp1, l), 1, &V(lp1, j), 1) / V(lp1, l);
          Daxpy(p - l, t, &V(lp1, l), 1, &V(lp1, j), 1);
        }
      }
      for (int i = 1; i <= p; ++i) V(i, l) = 0;
      V(l, l) = 1;
    }
  }

  // Main iteration loop for the singular values.
  const int mm = m;
  // Counts QR steps since the last converged value, not in total.
  int iter = 0;
  while (m > 0) {
    if (iter >= MaxSvdIterations) {
      info = m;
      break;
    }
    // kase 1: s(m) and e(l-1) negligible, l < m; 2: s(l) negligible, l < m;
    // 3: e(l-1) negligible, l < m, s(l..m) not (QR step); 4: e(m-1)
    // negligible (convergence).
    int l = 0, kase = 0;
    for (int ll = 1; ll <= m; ++ll) {
      l = m - ll;
      if (l == 0) break;
      const double test = std::fabs(s[l]) + std::fabs(s[l + 1]);
      const double ztest = test + std::fabs(e[l]);
      // An element is negligible when adding it leaves the floating-point sum unchanged: 2 + 1e-17
      // == 2, so that e[l] becomes 0. If none is found, l ends at 0 and the block starts at 1.
      if (ztest == test) {
        e[l] = 0;
        break;
      }
    }
    if (l == m - 1) {
      kase = 4;
    } else {
      const int lp1 = l + 1, mp1 = m + 1;
      int ls = l;
      for (int lls = lp1; lls <= mp1; ++lls) {
        ls = m - lls + lp1;
        // Reaching l means that no singular value in the block is negligible, which leads to the
        // QR step.
        if (ls == l) break;
        double test = 0;
        if (ls != m) test += std::fabs(e[ls]);
        if (ls != l + 1) test += std::fabs(e[ls - 1]);
        const double ztest = test + std::fabs(s[ls]);
        if (ztest == test) {
          s[ls] = 0;
          break;
        }
      }
      if (ls == l) {
        kase = 3;
      } else if (ls == m) {
        kase = 1;
      } else {
        kase = 2;
        l = ls;
      }
    }
    // From here l is the first index of the block to work on; in the convergence case it equals m.
    ++l;

    switch (kase) {
      case 1: {  // deflate negligible s(m)
        const int mm1 = m - 1;
        double f = e[m - 1];
        e[m - 1] = 0;
        for (int k = mm1; k >= l; --k) {
          double t1 = s[k], cs, sn;
          Drotg(t1, f, cs, sn);
          s[k] = t1;
          if (k != l) {
            // The rotation moves the unwanted element one column up; f carries it until it leaves
            // the block.
            f = -sn * e[k - 1];
            e[k - 1] = cs * e[k - 1];
          }
          if (wantv) Drot(p, &V(1, k), 1, &V(1, m), 1, cs, sn);
        }
        break;
      }
      case 2: {  // split at negligible s(l)
        double f = e[l - 1];
        e[l - 1] = 0;
        for (int k = l; k <= m; ++k) {
          double t1 = s[k], cs, sn;
          Drotg(t1, f, cs, sn);
          s[k] = t1;
          f = -sn * e[k];
          e[k] = cs * e[k];
          if (wantu) Drot(n, &U(1, k), 1, &U(1, l - 1), 1, cs, sn);
        }
        break;
      }
      case 3: {  // one QR step
        // Scaling by the largest of these elements keeps the products below from overflowing.
        const double scale = std::max({std::fabs(s[m]), std::fabs(s[m - 1]), std::fabs(e[m - 1]),
                                       std::fabs(s[l]), std::fabs(e[l])});
        const double sm = s[m] / scale, smm1 = s[m - 1] / scale, emm1 = e[m - 1] / scale;
        const double sl = s[l] / scale, el = e[l] / scale;
        const double b = ((smm1 + sm) * (smm1 - sm) + emm1 * emm1) / 2.0;
        const double c = (sm * emm1) * (sm * emm1);
        double shift = 0;
        // Chooses the shift from the trailing 2 by 2 block to speed convergence. With smm1 = 2, sm
        // = 1 and emm1 = 1, b = 2 and c = 1, so the shift is 1 / (2 + 2.236), about 0.236. Giving
        // the root the sign of b avoids cancellation, and the test avoids 0 / 0.
        if (b != 0 || c != 0) {
          shift = std::sqrt(b * b + c);
          if (b < 0) shift = -shift;
          shift = c / (b + shift);
        }
        double f = (sl + sm) * (sl - sm) + shift;
        double g = sl * el;
        const int mm1 = m - 1;
        // Each pass makes two rotations, one on columns (kept in V) and one on rows (kept in U).
        // They push the extra element g down the block until the matrix is bidiagonal again.
        for (int k = l; k <= mm1; ++k) {
          double cs, sn;
          Drotg(f, g, cs, sn);
          if (k != l) e[k - 1] = f;
          f = cs * s[k] + sn * e[k];
          e[k] = cs * e[k] - sn * s[k];
          g = sn * s[k + 1];
          s[k + 1] = cs * s[k + 1];
          if (wantv) Drot(p, &V(1, k), 1, &V(1, k + 1), 1, cs, sn);
          Drotg(f, g, cs, sn);
          s[k] = f;
          f = cs * e[k] + sn * s[k + 1];
          s[k + 1] = -sn * e[k] + cs * s[k + 1];
          g = sn * e[k + 1];
          e[k + 1] = cs * e[k + 1];
          if (wantu && k < n) Drot(n, &U(1, k), 1, &U(1, k + 1), 1, cs, sn);
        }
        e[m - 1] = f;
        ++iter;
        break;
      }
      default: {  // convergence
        if (s[l] < 0) {
          s[l] = -s[l];
          // Flipping the sign of the value and of its right vector together leaves the product of
          // the factors unchanged.
          if (wantv) Dscal(p, -1.0, &V(1, l), 1);
        }
        // Moves the new value past larger ones found earlier, taking its vectors along. LocalFit
        // relies on this order for its tolerance and rank test.
        while (l != mm && s[l] < s[l + 1]) {
          std::swap(s[l], s[l + 1]);
          if (wantv && l < p) Dswap(p, &V(1, l), 1, &V(1, l + 1), 1);
          if (wantu && l < n) Dswap(n, &U(1, l), 1, &U(1, l + 1), 1);
          ++l;
        }
        iter = 0;
        --m;
        break;
      }
    }
  }
  return info;
}

}  // namespace loess_linpack

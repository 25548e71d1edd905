#pragma once
// The matrix kernels of the LOESS local fits: Householder QR without
// pivoting, application of its factors, and the singular value decomposition,
// after the published LINPACK algorithms, with the level-1 BLAS operations
// they use.
//
// Vectors are passed as a pointer to their first element with a stride;
// matrices are column-major with a leading dimension, and Mat(a, ld, i, j)
// is the 1-based element (i, j) of a matrix whose storage starts with one
// spare element (a[0] carries no data).
namespace loess_linpack {

inline double& Mat(double* a, int ld, int i, int j) { return a[i + static_cast<long>(j - 1) * ld]; }

// Euclidean norm by a running scale and scaled sum of squares; 0 for a
// non-positive count or stride.
double Dnrm2(int n, const double* x, int incx);
double Ddot(int n, const double* x, int incx, const double* y, int incy);
// y := a x + y; nothing when a = 0.
void Daxpy(int n, double a, const double* x, int incx, double* y, int incy);
void Dscal(int n, double a, double* x, int incx);
void Dswap(int n, double* x, int incx, double* y, int incy);
void Drotg(double& a, double& b, double& c, double& s);
void Drot(int n, double* x, int incx, double* y, int incy, double c, double s);

// QR of the n x p matrix x (job 0: no pivoting); qraux[1..p].
void Dqrdc(double* x, int ldx, int n, int p, double* qraux);
// y[1..n] := Q^T y (job 1000) or Q y (job 10000), with min(k, n - 1)
// reflections; in place.
void Dqrsl(double* x, int ldx, int n, int k, const double* qraux, double* y, int job);
// SVD of the n x p matrix x with job 21: the first min(n, p) left vectors
// into u (which may be x itself) and the right vectors into v; s[1..] the
// singular values in decreasing order, e[1..p] and work[1..n] workspace.
// Returns 0, or the index of the value that failed to converge in 30
// iterations.
int Dsvdc(double* x, int ldx, int n, int p, double* s, double* e, double* u, int ldu, double* v, int ldv,
          double* work);

}  // namespace loess_linpack

"""numpy helpers of the covariance tests: column-major matrices to and from
ctypes arrays, test covariances and the local frame axes."""
import numpy as np

from nativelib import darr


def cm(a):
    """Column-major ctypes array of a square numpy matrix."""
    return darr(np.asarray(a, dtype=float).ravel(order="F"))


def npm(arr, n):
    """The n x n numpy matrix of a column-major array."""
    return np.array(list(arr)).reshape(n, n, order="F")


def spd(n, seed):
    """A symmetric positive definite n x n matrix."""
    rng = np.random.default_rng(seed)
    a = rng.normal(size=(n, n))
    return a @ a.T + n * np.eye(n)


def uvw_axes(pos, vel):
    """Columns: the radial, in-track and cross-track unit vectors."""
    u = pos / np.linalg.norm(pos)
    w = np.cross(pos, vel)
    w /= np.linalg.norm(w)
    return np.column_stack([u, np.cross(w, u), w])


def ptw_axes(pos, vel):
    """Columns: the unit vectors across the velocity in the plane, along the
    velocity and across the plane."""
    t = vel / np.linalg.norm(vel)
    w = np.cross(pos, vel)
    w /= np.linalg.norm(w)
    return np.column_stack([np.cross(t, w), t, w])


def blk(r3):
    """The 6 x 6 block diagonal of a 3 x 3 rotation (position and velocity)."""
    z = np.zeros((3, 3))
    return np.block([[r3, z], [z, r3]])

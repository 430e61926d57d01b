"""Helpers of the Python tests: the C libraries shipped in the package,
called through ctypes as the reference, and synthetic catalogs."""

import ctypes
import os

import numpy as np

import velkar


class CatEntry(ctypes.Structure):
    _fields_ = [("catalog_code", ctypes.c_char * 4), ("star_name", ctypes.c_char * 52),
                ("star_number", ctypes.c_int64), ("ra", ctypes.c_double),
                ("dec", ctypes.c_double), ("pm_ra", ctypes.c_double),
                ("pm_dec", ctypes.c_double), ("parallax", ctypes.c_double),
                ("radial_velocity", ctypes.c_double)]


class Body(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_short), ("number", ctypes.c_short),
                ("name", ctypes.c_char * 100)]


class SiteInfo(ctypes.Structure):
    _fields_ = [("latitude", ctypes.c_double), ("longitude", ctypes.c_double),
                ("height", ctypes.c_double), ("temperature", ctypes.c_double),
                ("pressure", ctypes.c_double)]


IMAGE_BYTES = 200 + 460 * 826 * 8
D = ctypes.c_double
PD = ctypes.POINTER(ctypes.c_double)


class CLibrary:
    """The C functions of the libraries shipped in the package, with an
    ephemeris image of its own built by the loader."""

    def __init__(self, path):
        pkg = os.path.dirname(velkar.__file__)
        self.v = ctypes.CDLL(os.path.join(pkg, "libvelkar.so.0"))
        self.e = ctypes.CDLL(os.path.join(pkg, "libvelkar_ephem.so.0"))
        self.e.velkar_ephem_open.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p),
                                             ctypes.c_char_p, ctypes.c_size_t]
        self.e.velkar_ephem_use_date.argtypes = [ctypes.c_void_p, D, ctypes.c_void_p,
                                                 ctypes.c_char_p, ctypes.c_size_t]
        self.handle = ctypes.c_void_p()
        msg = ctypes.create_string_buffer(256)
        assert self.e.velkar_ephem_open(path.encode(), ctypes.byref(self.handle), msg, 256) == 0
        self.image = ctypes.create_string_buffer(IMAGE_BYTES)
        self.earth = Body()
        self.v.set_body.argtypes = [ctypes.c_short, ctypes.c_short, ctypes.c_char_p,
                                    ctypes.POINTER(Body)]
        self.v.set_body(0, 3, b"Earth", ctypes.byref(self.earth))
        self.v.make_cat_entry.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int64,
                                          D, D, D, D, D, D, ctypes.POINTER(CatEntry)]
        for name in ("app_star", "virtual_star", "astro_star", "topo_star", "local_star",
                     "app_planet", "virtual_planet", "astro_planet", "topo_planet",
                     "local_planet"):
            getattr(self.v, name).restype = ctypes.c_short
        self.v.nutation_angles.restype = ctypes.c_short
        self.v.nutation_angles.argtypes = [D, PD, PD, PD]
        self.v.equ2hor.argtypes = [D, D, D, D, ctypes.POINTER(SiteInfo), D, D, ctypes.c_short,
                                   PD, PD, PD, PD]

    def model(self, name, dx=0.0, dy=0.0, xp=0.0, yp=0.0):
        """Sets the library's model by name, and under iau2006 the offsets
        dX, dY and the pole coordinates x, y that place a site (arcseconds),
        for the C calls that follow."""
        code = {"iau1980": 0, "iau2006": 1}[name]
        assert self.v.velkar_set_model(code) == 0
        if code == 1:
            self.v.velkar_cel_pole_2006.argtypes = [D, D]
            self.v.velkar_cel_pole_2006(float(dx), float(dy))
            self.v.velkar_polar_motion_2006.argtypes = [D, D]
            self.v.velkar_polar_motion_2006(float(xp), float(yp))

    def use(self, jd):
        msg = ctypes.create_string_buffer(256)
        assert self.e.velkar_ephem_use_date(self.handle, D(jd), self.image, msg, 256) == 0, msg.value

    def star(self, fn, tjd, row, delta_t=0.0, site=None):
        c = CatEntry()
        self.v.make_cat_entry(b"", b"", 0, *map(float, row), ctypes.byref(c))
        ra, dec = D(), D()
        f = getattr(self.v, fn)
        if site is None:
            s = f(D(tjd), ctypes.byref(self.earth), ctypes.byref(c), ctypes.byref(ra),
                  ctypes.byref(dec))
        else:
            s = f(D(tjd), ctypes.byref(self.earth), D(delta_t), ctypes.byref(c),
                  ctypes.byref(SiteInfo(*site)), ctypes.byref(ra), ctypes.byref(dec))
        return ra.value, dec.value, s

    def planet(self, fn, tjd, number, delta_t=0.0, site=None):
        b = Body()
        self.v.set_body(0, number, b"", ctypes.byref(b))
        ra, dec, dis = D(), D(), D()
        f = getattr(self.v, fn)
        if site is None:
            s = f(D(tjd), ctypes.byref(b), ctypes.byref(self.earth), ctypes.byref(ra),
                  ctypes.byref(dec), ctypes.byref(dis))
        else:
            s = f(D(tjd), ctypes.byref(b), ctypes.byref(self.earth), D(delta_t),
                  ctypes.byref(SiteInfo(*site)), ctypes.byref(ra), ctypes.byref(dec),
                  ctypes.byref(dis))
        return ra.value, dec.value, dis.value, s


def random_catalog(n, seed=1):
    """Stars in the library's units spread over the sky, with motions,
    parallaxes and radial velocities of catalog sizes (some zero)."""
    rng = np.random.default_rng(seed)
    cat = {
        "ra": rng.uniform(0.0, 24.0, n),
        "dec": np.degrees(np.arcsin(rng.uniform(-1.0, 1.0, n))),
        "pm_ra": rng.normal(0.0, 0.5, n),
        "pm_dec": rng.normal(0.0, 5.0, n),
        "parallax": np.abs(rng.normal(0.0, 0.02, n)),
        "radial_velocity": rng.normal(0.0, 30.0, n),
    }
    cat["parallax"][::7] = 0.0
    cat["radial_velocity"][::5] = 0.0
    return cat

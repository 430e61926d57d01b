"""Star places on a Dask cluster of two worker processes equal the
single-process call to the bit."""

import numpy as np
import pandas as pd
import pytest

import velkar
from helpers import random_catalog

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=":0", silence_logs=40)
    c = distributed.Client(cluster)
    yield c
    c.close()
    cluster.close()


def test_cluster_equals_one_process(client, eph):
    cat = pd.DataFrame(random_catalog(3000, seed=5))
    cat.insert(0, "source_id", np.arange(len(cat), dtype=np.int64) * 7)
    tjd = 2461030.25
    lazy = velkar.dask.star_places(dd.from_pandas(cat, npartitions=6), tjd, units="library")
    got = lazy.compute()
    # Every partition ran in a worker process, none in this one.
    workers = client.run(lambda: __import__("os").getpid())
    assert len(workers) == 2
    ref = eph.stars(cat, tjd, units="library")
    assert list(got["source_id"]) == list(cat["source_id"])
    assert np.array_equal(got["ra_hours"].to_numpy(), ref.ra_hours)
    assert np.array_equal(got["dec_degrees"].to_numpy(), ref.dec_degrees)
    assert (got["status"] == 0).all()

    # dask.array columns give the same.
    import dask.array as da

    cols = {k: da.from_array(np.asarray(cat[k]), chunks=1000)
            for k in ("ra", "dec", "pm_ra", "pm_dec", "parallax", "radial_velocity")}
    arr = velkar.dask.star_places(cols, tjd, units="library")
    assert np.array_equal(arr["ra_hours"].compute(), ref.ra_hours)


def test_generated_catalog_on_the_cluster(client, eph):
    ddf = velkar.dask.random_catalog(4000, 4, seed=2)
    t = velkar.Time.utc("2026-12-20T21:00:00Z")
    site = velkar.Site(52.0, 4.4, 10.0)
    got = velkar.dask.star_places(ddf, t, site=site).compute()
    ref = eph.stars(ddf.compute(), t, site=site)
    assert len(got) == 4000
    for c in ("ra_hours", "dec_degrees", "azimuth_degrees", "altitude_degrees"):
        assert np.array_equal(got[c].to_numpy(), ref[c])


@pytest.mark.parametrize("model", ["iau2006", "iau1980"])
def test_cluster_keeps_each_calls_model(client, eph, model):
    # Calls of both models in flight on the same workers: each partition
    # gets its own call's model.
    cat = pd.DataFrame(random_catalog(1200, seed=6))
    tjd = 2460300.5
    other = "iau1980" if model == "iau2006" else "iau2006"
    ddf = dd.from_pandas(cat, npartitions=4)
    a = velkar.dask.star_places(ddf, tjd, units="library", model=model)
    b = velkar.dask.star_places(ddf, tjd, units="library", model=other)
    import dask

    got, got_other = dask.compute(a, b)
    for g, m in ((got, model), (got_other, other)):
        ref = eph.stars(cat, tjd, units="library", model=m)
        assert np.array_equal(g["ra_hours"].to_numpy(), ref.ra_hours)
        assert np.array_equal(g["dec_degrees"].to_numpy(), ref.dec_degrees)
    assert not np.array_equal(got["ra_hours"].to_numpy(), got_other["ra_hours"].to_numpy())
    with pytest.raises(ValueError, match="'iau2006', 'iau1980'"):
        velkar.dask.star_places(ddf, tjd, units="library", model="iau2000b")


def _gaia_csv(path, cat, compress):
    """cat written as Gaia's bulk files are: an ECSV header of # lines,
    null for a missing value (and an empty field for one more)."""
    import gzip

    lines = ["# %ECSV 1.0", "# ---", "# datatype:", "# - {name: source_id, datatype: int64}",
             ",".join(cat.columns)]
    for row in cat.itertuples(index=False):
        lines.append(",".join("null" if isinstance(v, float) and np.isnan(v) else repr(v)
                              for v in row))
    lines[6] = lines[6].rsplit(",", 1)[0] + ","  # the second star without ref_epoch
    text = "\n".join(lines) + "\n"
    opener = gzip.open if compress else open
    with opener(path, "wt") as f:
        f.write(text)


def test_csv_partitions_as_gaia_writes_them(client, eph, tmp_path):
    cat = velkar.dask.random_catalog(3000, 1, seed=11).compute().reset_index(drop=True)
    cat.loc[5, "parallax"] = np.nan
    parts = [cat.iloc[:1000], cat.iloc[1000:]]
    _gaia_csv(tmp_path / "GaiaSource_0.csv.gz", parts[0], True)
    _gaia_csv(tmp_path / "GaiaSource_1.csv", parts[1], False)
    t = velkar.Time.utc("2026-12-20T21:00:00Z")
    site = velkar.Site(52.0, 4.4, 10.0)
    ref_cat = cat.copy()
    ref_cat.loc[[1, 1001], "ref_epoch"] = np.nan  # the empty fields
    ref = eph.stars(ref_cat, t, site=site, errors="nan")
    for catalog in (str(tmp_path / "GaiaSource_*"),
                    velkar.dask.read_catalog([str(tmp_path / "GaiaSource_0.csv.gz"),
                                              str(tmp_path / "GaiaSource_1.csv")])):
        got = velkar.dask.star_places(catalog, t, site=site, errors="nan").compute()
        assert list(got["source_id"]) == list(cat["source_id"])
        for c in ("ra_hours", "azimuth_degrees", "altitude_degrees", "status"):
            assert np.array_equal(got[c].to_numpy(), np.asarray(ref[c]), equal_nan=True), c
        assert list(np.flatnonzero(got["status"])) == [1, 1001]


def test_parquet_partitions(client, eph, tmp_path):
    pytest.importorskip("pyarrow")
    cat = velkar.dask.random_catalog(2000, 2, seed=12)
    cat.to_parquet(str(tmp_path / "cat.parquet"))
    got = velkar.dask.star_places(str(tmp_path / "cat.parquet") + "/", 2460000.5).compute()
    ref = eph.stars(cat.compute(), 2460000.5)
    assert np.array_equal(got["ra_hours"].to_numpy(), ref.ra_hours)

"""ameq.eq with targets and microphone calibrations: arrays and paths give the same fit as the
engine's own text, and bad curves raise ValueError naming the option."""
import numpy as np
import pytest

import ameq.eq as eq

FREQ = np.geomspace(20, 20000, 200)
LEVEL = 80 + 4 * np.sin(np.log2(FREQ) * 1.7)
ROOM_F = [20, 40, 63, 100, 160, 250, 400, 1000, 2000, 4000, 8000, 16000, 20000]
ROOM_DB = [6.0, 5.5, 4.5, 3.0, 1.5, 0.5, 0.0, 0.0, -1.0, -2.0, -3.0, -4.0, -4.5]
QUICK = dict(bells=3, fir_taps=0)


def bells(result):
    return [tuple(round(v, 6) for v in b) for b in result.bells]


def test_a_target_as_arrays_a_path_or_a_preset_gives_the_same_bells(tmp_path):
    preset = eq.fit(FREQ, LEVEL, target="room", **QUICK)
    arrays = eq.fit(FREQ, LEVEL, target=(ROOM_F, ROOM_DB), **QUICK)
    rows = eq.fit(FREQ, LEVEL, target=np.column_stack([ROOM_F, np.add(ROOM_DB, 75.0)]), **QUICK)
    path = tmp_path / "room.txt"
    path.write_text("".join("%g %g\n" % p for p in zip(ROOM_F, ROOM_DB)))
    from_file = eq.fit(FREQ, LEVEL, target=path, **QUICK)
    assert bells(preset) == bells(arrays) == bells(rows) == bells(from_file)
    assert bells(preset) != bells(eq.fit(FREQ, LEVEL, **QUICK))


def test_a_calibration_as_arrays_moves_the_response_by_its_curve():
    cal_f, cal_db = [20, 1000, 20000], [-1.0, 0.0, 2.0]
    calibrated = eq.fit(FREQ, LEVEL, mic_cal=(cal_f, cal_db), **QUICK)
    pre = LEVEL - np.interp(np.log(FREQ), np.log(cal_f), cal_db)
    assert bells(calibrated) == pytest.approx(bells(eq.fit(FREQ, pre, **QUICK)), abs=1e-6)


@pytest.mark.parametrize("value, message", [
    (([1000], [0]), "target: a name, a path, or arrays"),
    (([20, 1000], [0, np.nan]), "target: the points must be finite"),
    (([20, 1000, 1000], [0, 1, 2]), "1000 Hz given again with another level"),
    ("no_such_target.txt", "no_such_target.txt: cannot open"),
])
def test_bad_targets_raise_value_error(value, message):
    with pytest.raises(ValueError, match=message):
        eq.fit(FREQ, LEVEL, target=value, **QUICK)

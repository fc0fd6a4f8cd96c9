# What a build with another C library may change in the sweeps' comparisons
# with this machine's (tests/reference/SceneSweep.cpp, TideSweep.cpp), as the
# sweeps' --at-most options take them.
#
# The C libraries' sin, cos, sinl and cosl are not always the nearest value,
# and each rounds otherwise at its own arguments; an update of one may move
# the last bits of any of the values computed from them. Those values are
# counted, printed and bounded here; what a user sees (every pixel
# coordinate, the captions, the traces) is compared exactly, and shows
# whether such a bit matters. The bound only catches a comparison gone wrong
# wholesale: at most a quarter of a category's values may differ, some three
# times the most seen (on AMD EPYC): 7.7% of the Sun's directions with
# mingw's cosl and sinl, 2.3% between the x87's and the emulated extended
# reals; 8.0% of the scene's radii, 5.8% of the model's radii and 3.4% of its
# scale factors with emscripten's sin and cos; 3.1% of the profile's values
# near zero with mingw's. The profile's values computed from an angle or a
# radius that already differs (profile-after-input) nearly all differ (971
# of 974 in the web page's): they are bounded through the radii.
set(EQUITIDE_SCENE_LIBRARY_BOUNDS direction=25% radius=25% profile=25% profile-after-input=100%)
set(EQUITIDE_TIDE_LIBRARY_BOUNDS radius=25% scale=25%)
# The same as the sweeps' options.
list(TRANSFORM EQUITIDE_SCENE_LIBRARY_BOUNDS PREPEND "--at-most;" OUTPUT_VARIABLE EQUITIDE_SCENE_LIBRARY_OPTIONS)
list(TRANSFORM EQUITIDE_TIDE_LIBRARY_BOUNDS PREPEND "--at-most;" OUTPUT_VARIABLE EQUITIDE_TIDE_LIBRARY_OPTIONS)

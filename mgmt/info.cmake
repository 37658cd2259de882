# Device option classes, option readers and printer information.
set(TARN_MGMT_INFO_SOURCES)

# Test programs (after tarn_mgmt exists).
macro(tarn_mgmt_info_targets)
endmacro()

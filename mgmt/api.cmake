# Session, discovery, SNMPv3 parameters, the QRT functions and the deliverable.
set(TARN_MGMT_API_SOURCES)

# Test programs and the deliverable (after tarn_mgmt exists).
macro(tarn_mgmt_api_targets)
endmacro()

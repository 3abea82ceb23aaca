# voldenoise_local: the adaptive worker and the Rician bias estimation on top
# of the shared denoise kernels.
toolbox_add_kernels(denoise_adaptive_kernels
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/adaptive_slab.cpp ${CMAKE_CURRENT_LIST_DIR}/adaptive_distances.cpp
          ${CMAKE_CURRENT_LIST_DIR}/centre_noise.cpp
          ${CMAKE_CURRENT_LIST_DIR}/noise_smoothing.cpp ${CMAKE_CURRENT_LIST_DIR}/bessel.cpp
          ${CMAKE_CURRENT_LIST_DIR}/rician_bias.cpp
  LIBS denoise_kernels)

toolbox_add_routine(voldenoise_local
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/voldenoise_local_gateway.cpp ${DENOISE_GATEWAY_SOURCES}
  LIBS denoise_adaptive_kernels)

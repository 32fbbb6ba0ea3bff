# regfile-bench: the .reg reader's and writer's throughput and peak memory on
# generated exports of about 1, 10 and 100 MB; a plain program that prints
# its figures as a Markdown table.
add_executable(regfile-bench ${CMAKE_CURRENT_LIST_DIR}/regfile_bench.cpp)
target_link_libraries(regfile-bench PRIVATE regfile)

# reg2750-exportgen: generated exports for bench/sim_bench.sh.
add_executable(reg2750-exportgen ${CMAKE_CURRENT_LIST_DIR}/export_gen.cpp)
target_link_libraries(reg2750-exportgen PRIVATE regfile)

# reg2750-runstat: wall time and peak resident size of one process.
add_executable(reg2750-runstat ${CMAKE_CURRENT_LIST_DIR}/run_stat.cpp)

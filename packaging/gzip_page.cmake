# cmake -DSOURCE=page.1 -DTARGET=page.1.gz -P gzip_page.cmake
# -n leaves the name and time out of the compressed file, so the package's
# bytes depend only on the sources.
execute_process(COMMAND gzip -9 -n -c ${SOURCE} OUTPUT_FILE ${TARGET} RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${TARGET})
  message(FATAL_ERROR "gzip ${SOURCE}: ${failed}")
endif()

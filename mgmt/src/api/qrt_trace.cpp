#include <tarnmgmt/qrt_trace.h>
#include <tarnsnmp/pmc_log.h>
#include <tarnsnmp/pmc_result.h>

#include <cstdarg>

LONG qrt_trace(const char* category, LONG level, const char* format, ...) {
  LONG e = PMC_OK;
  CPmcLogManager* manager = pmc_get_log_manager(&e);
  if (!manager) return e != PMC_OK ? e : PMC_E_FAIL;
  IPmcLogSession* logger = manager->get_logger(category, &e);
  if (!logger || e != PMC_OK) return e != PMC_OK ? e : PMC_E_FAIL;
  va_list args;
  va_start(args, format);
  logger->vprint(level, format, args);
  va_end(args);
  return PMC_OK;
}

void qrt_trace(const char* text, long code) {
  // The texts carry no placeholder: the line shows the text alone. Passed
  // through "%s" so that a text is never read as a format.
  (void)code;
  qrt_trace(QRT_LOG_CATEGORY, PMC_LOG_ERROR, "%s", text);
}

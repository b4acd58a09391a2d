
CREATE INDEX syspar_typobj ON syspar (typobj);
CREATE INDEX parval_record ON parval (reftbl, refeid);
CREATE INDEX parval_syspar ON parval (syspar);
CREATE INDEX parlog_parval ON parlog (parval);
SET GENERATOR GEN_SYSPAR TO 999;
        
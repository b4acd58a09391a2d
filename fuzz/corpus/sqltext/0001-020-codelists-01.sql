
CREATE INDEX cisval_cislst ON cisval (cislst, cisord);
CREATE INDEX usrval_cislst ON usrval (cislst, cisord);
SET GENERATOR GEN_CISLST TO 999;
SET GENERATOR GEN_USRLST TO 4999;
        
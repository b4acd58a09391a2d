
CREATE INDEX srvupd_filena ON srvupd (filena);
        
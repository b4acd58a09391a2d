
CREATE INDEX cfgcls_typobj ON cfgcls (typobj);
CREATE INDEX appcfg_skupar ON appcfg (skupar);
        
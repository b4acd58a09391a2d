
CREATE INDEX grpusr_sysgrp ON grpusr (sysgrp, usride);
CREATE INDEX grpusr_usride ON grpusr (usride);
SET GENERATOR GEN_USRIDE TO 2;
        